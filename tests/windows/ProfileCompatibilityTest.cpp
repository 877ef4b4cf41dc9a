// Our profile functions and the system's read each other's files the same.
#include "platform/PrivateProfile.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

struct ProfileRow
{
    const char *name;
    const char *section;
    const char *key;
    // Bytes in the ANSI code page. As a std::string it can also be built in the table, as the
    // 30000 characters of the row Long are.
    std::string value;
};

// A file the test starts empty, or as a UTF-16 file (just its byte order
// mark): both writers then keep it UTF-16, and both readers give its texts
// in the ANSI code page.
enum class FileStart
{
    Empty,
    Utf16,
};

using ProfileCase = std::tuple<ProfileRow, FileStart>;

// Each row runs once for each start, so the suffix is needed to keep the names unique: Plain and
// PlainInUtf16.
std::string CaseName(const ::testing::TestParamInfo<ProfileCase> &info)
{
    return std::string(std::get<0>(info.param).name)
        + (std::get<1>(info.param) == FileStart::Utf16 ? "InUtf16" : "");
}

// For Empty no file is made at all; the first write has to create it.
void StartFile(const std::string &path, FileStart start)
{
    if (start == FileStart::Utf16)
        TempDirectory::WriteFile(path, "\xFF\xFE");
}

bool IsUtf16File(const std::string &path)
{
    // With position 0, rfind can match only at the very start, so the rest of the file is not
    // searched.
    return TempDirectory::ReadFile(path).rfind("\xFF\xFE", 0) == 0;
}

// The system's reader, with room for the longest value it reads.
std::string ReadWithSystem(const std::string &section, const std::string &key, const std::string &path)
{
    std::vector<char> buffer(70000);
    // The default differs from every value the tests expect, so a key that is not found cannot
    // pass for the empty value of the row Empty.
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<missing>", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path.c_str());
    // The returned length leaves out the terminating null, so the string holds exactly the value.
    return std::string(buffer.data(), length);
}

std::string ReadWithOurs(const std::string &section, const std::string &key, const std::string &path)
{
    // The same size as in ReadWithSystem, so that a value is not cut short by one reader and whole
    // in the other. The longest value tested, 59999 characters, fits with its null.
    std::vector<char> buffer(70000);
    const std::uint32_t length = platform::PrivateProfileReadString(
        section, key, "<missing>", buffer.data(), static_cast<std::uint32_t>(buffer.size()), path);
    return std::string(buffer.data(), length);
}

// Values below 32767 characters: Wine's writer fails on longer ones.
const ProfileRow kRows[] = {
    {"Plain", "FIX", "QueueName", "AlarmUserQueue1"},
    {"BlanksInside", "Signing", "SignFixToNorv", "eins zwei  drei"},
    {"Empty", "VIGL", "TraceServer", ""},
    {"AnsiUmlauts", "Texte", "Gruss",
     "Gr\xFC\xDF"
     "e aus M\xFCnchen"},
    {"ConditionText", "Filter", "ConditionText", "St\xF6rung \x80 \x96 \x9F"},
    {"Punctuation", "Areas", "TransferAreasAtoP", "A;B,C=D[1]"},
    {"NumberText", "Timing", "Delay", "-42"},
    {"MixedCaseNames", "MiXeD", "KeY", "value"},
    {"Long", "Long", "Value", std::string(30000, 'x')},
};

class ProfileWrittenByOursTest : public ::testing::TestWithParam<ProfileCase>
{
};

TEST_P(ProfileWrittenByOursTest, ReadsTheSameThroughTheSystem)
{
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    const auto &[row, start] = GetParam();
    StartFile(path, start);
    // The row's value is written between two entries of another section. Before must survive the
    // later writes, and After must find its way into a section that already exists.
    ASSERT_TRUE(platform::PrivateProfileWriteString("Other", "Before", "1", path));
    ASSERT_TRUE(platform::PrivateProfileWriteString(row.section, row.key, row.value, path));
    ASSERT_TRUE(platform::PrivateProfileWriteString("Other", "After", "2", path));

    // In a UTF-16 file the value is converted when written and converted back when read, so the
    // umlauts must come back as the same ANSI bytes.
    EXPECT_EQ(ReadWithSystem(row.section, row.key, path), row.value);
    EXPECT_EQ(ReadWithSystem("Other", "Before", path), "1");
    EXPECT_EQ(ReadWithSystem("Other", "After", path), "2");
    // Three writes must neither drop the byte order mark nor add one to a file that began without
    // it.
    EXPECT_EQ(IsUtf16File(path), start == FileStart::Utf16);
}

// Combine pairs each of the nine rows with both starts, which makes 18 cases.
INSTANTIATE_TEST_SUITE_P(Rows, ProfileWrittenByOursTest,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(FileStart::Empty, FileStart::Utf16)),
                         CaseName);

// The counterpart of ProfileWrittenByOursTest: the system writes and our reader reads, over the
// same rows and starts.
class ProfileWrittenBySystemTest : public ::testing::TestWithParam<ProfileCase>
{
};

TEST_P(ProfileWrittenBySystemTest, ReadsTheSameThroughOurs)
{
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    const auto &[row, start] = GetParam();
    StartFile(path, start);
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "Before", "1", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA(row.section, row.key, row.value.c_str(), path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "After", "2", path.c_str()));

    EXPECT_EQ(ReadWithOurs(row.section, row.key, path), row.value);
    EXPECT_EQ(ReadWithOurs("Other", "Before", path), "1");
    EXPECT_EQ(ReadWithOurs("Other", "After", path), "2");
    EXPECT_EQ(IsUtf16File(path), start == FileStart::Utf16);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProfileWrittenBySystemTest,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(FileStart::Empty, FileStart::Utf16)),
                         CaseName);

// Values of 32767 characters and more, in a file made directly: the
// system's writer cannot make one under Wine, its reader reads them.
class LongProfileValueTest : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(LongProfileValueTest, BothReadersAgree)
{
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    const std::string value(GetParam(), 'v');
    // The section behind the long value shows whether a reader gets past the whole line: if it
    // stopped partway, After might not be found.
    TempDirectory::WriteFile(path, "[Long]\r\nValue=" + value + "\r\n[Other]\r\nAfter=2\r\n");

    EXPECT_EQ(ReadWithOurs("Long", "Value", path), value);
    EXPECT_EQ(ReadWithSystem("Long", "Value", path), value);
    EXPECT_EQ(ReadWithOurs("Other", "After", path), "2");
    EXPECT_EQ(ReadWithSystem("Other", "After", path), "2");
}

// The lengths start at the first one that kRows leaves out and stay below the 70000 bytes of the
// read buffers.
INSTANTIATE_TEST_SUITE_P(Lengths, LongProfileValueTest, ::testing::Values(32767, 40000, 59999),
                         [](const auto &paramInfo) {
                             return "Chars" + std::to_string(paramInfo.param);
                         });

TEST(ProfileWrittenByBothTest, EachWriterKeepsTheOthersEntries)
{
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    // The two writers take turns on one file. The last write replaces the Q1 that the system
    // wrote, so both readers must see Q2, with the entries written in between still there.
    ASSERT_TRUE(WritePrivateProfileStringA("FIX", "QueueName", "Q1", path.c_str()));
    ASSERT_TRUE(platform::PrivateProfileWriteString("FIX", "Diagnose", "1", path));
    ASSERT_TRUE(WritePrivateProfileStringA("VIGL", "TraceServer", "host1", path.c_str()));
    ASSERT_TRUE(platform::PrivateProfileWriteString("FIX", "QueueName", "Q2", path));

    // Both functions have the same signature, so the braces form a list of function pointers and
    // each check runs through either reader.
    for (const auto &read : {ReadWithOurs, ReadWithSystem}) {
        EXPECT_EQ(read("FIX", "QueueName", path), "Q2");
        EXPECT_EQ(read("FIX", "Diagnose", path), "1");
        EXPECT_EQ(read("VIGL", "TraceServer", path), "host1");
    }
}

} // namespace
