// The in-place rewrite on a disk that runs out of room or fails: the file is
// the old or the new one afterwards, never a cut mix. A simulated file stands
// for the disk here, on both systems; the Linux test on a real full file
// system is ProfileFullDiskTest.
#include "platform/InPlaceRewrite.h"

#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::IRewritableFile;
using Room = IRewritableFile::Room;

// A file on a disk with `room` bytes for it; a write beyond that stores what
// fits and fails, as a full disk does.
class SimulatedFile : public IRewritableFile
{
public:
    SimulatedFile(std::string contents, std::size_t room, Room canReserve)
        : m_data(std::move(contents))
        , m_room(room)
        , m_canReserve(canReserve)
    {
    }

    Room Reserve(std::size_t size) override
    {
        ++reserveCalls;
        if (m_canReserve != Room::Reserved)
            return m_canReserve;
        return size <= m_room ? Room::Reserved : Room::NoRoom;
    }
    bool WriteFromStart(std::string_view bytes) override
    {
        if (failWrites > 0) {
            --failWrites;
            return false;
        }
        const std::size_t fits = std::min(bytes.size(), m_room);
        if (m_data.size() < fits)
            m_data.resize(fits);
        m_data.replace(0, fits, bytes.substr(0, fits));
        return fits == bytes.size();
    }
    bool Truncate(std::size_t size) override
    {
        if (failTruncates > 0) {
            --failTruncates;
            return false;
        }
        m_data.resize(size);
        return true;
    }
    bool Flush() override
    {
        if (failFlushes > 0) {
            --failFlushes;
            return false;
        }
        return true;
    }

    const std::string &Data() const { return m_data; }

    int reserveCalls = 0;
    int failWrites = 0;
    int failTruncates = 0;
    int failFlushes = 0;

private:
    std::string m_data;
    std::size_t m_room;
    Room m_canReserve;
};

const std::string kOld = "[Messages]\r\nAddNode=0\r\n[Signing]\r\nSignNorvToFix=1\r\n";
const std::string kLonger = "[Messages]\r\nAddNode=1\r\nTxtHi=" + std::string(200, 'h')
    + "\r\n[Signing]\r\nSignNorvToFix=1\r\n";
const std::string kShorter = "[Messages]\r\nAddNode=1\r\n";

struct RewriteCase
{
    const char *name;
    const std::string *contents;
    std::size_t room;
    Room canReserve;
    int failWrites;
    int failTruncates;
    int failFlushes;
    bool stored;
};
using named_rows::PrintTo;

class InPlaceRewriteTest : public ::testing::TestWithParam<RewriteCase>
{
};

TEST_P(InPlaceRewriteTest, FileIsOldOrNewNeverCut)
{
    const RewriteCase &c = GetParam();
    SimulatedFile file(kOld, c.room, c.canReserve);
    file.failWrites = c.failWrites;
    file.failTruncates = c.failTruncates;
    file.failFlushes = c.failFlushes;

    EXPECT_EQ(platform::RewriteKeepingOld(file, kOld, *c.contents), c.stored);
    EXPECT_EQ(file.Data(), c.stored ? *c.contents : kOld);
}

// The room is counted from the start of the file: kOld fits in 100 bytes,
// kLonger does not.
const RewriteCase kRewriteCases[] = {
    {"LongerTextWithRoomIsStored", &kLonger, 4096, Room::Reserved, 0, 0, 0, true},
    {"ShorterTextIsStored", &kShorter, 100, Room::Reserved, 0, 0, 0, true},
    {"NoRoomForTheLongerTextLeavesTheOld", &kLonger, 100, Room::Reserved, 0, 0, 0, false},
    // Where nothing can be reserved, the write runs out of room halfway.
    {"DiskFullHalfwayWithoutReservingPutsTheOldBack", &kLonger, 100, Room::Unsupported, 0, 0, 0,
     false},
    {"FailedWritePutsTheOldBack", &kShorter, 4096, Room::Reserved, 1, 0, 0, false},
    {"FailedTruncatePutsTheOldBack", &kShorter, 4096, Room::Reserved, 0, 1, 0, false},
    {"FailedFlushPutsTheOldBack", &kLonger, 4096, Room::Reserved, 0, 0, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Disks, InPlaceRewriteTest, ::testing::ValuesIn(kRewriteCases),
                         named_rows::RowName());

TEST(InPlaceRewriteRoomTest, NoRoomIsFoundBeforeTheFirstByteIsWritten)
{
    SimulatedFile file(kOld, 100, Room::Reserved);
    file.failWrites = 1; // a write at all would be seen
    EXPECT_FALSE(platform::RewriteKeepingOld(file, kOld, kLonger));
    EXPECT_EQ(file.failWrites, 1);
    EXPECT_EQ(file.Data(), kOld);
}

} // namespace
