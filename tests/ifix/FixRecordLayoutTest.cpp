// The two item layouts of the node's queue, built byte by byte at their
// documented offsets (literal numbers, not the library header's), fed to the
// decoders: a swapped or shifted offset in the header shows here.
#include "ifix/FixLibraryAbi.h"
#include "ifix/FixMessage.h"
#include "ifix/FixRecordDecoder.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds raw queue items in zeroed byte arrays, runs them through DecodeFix32Record or
// DecodeIfixBlock and compares the resulting messages field by field. Put and PutInt place the
// bytes, the decoder fills a fresh CFixMessageArray, and ExpectRecords checks it against a list of
// Decoded rows. One item can give several messages, one per alarm area, so the expected side is a
// list. Many texts end in a capital letter on the last byte of their room, so a read that is one
// byte short or long changes the string.
template <std::size_t N>
void Put(unsigned char (&buffer)[N], std::size_t offset, const std::string &text)
{
    // ASSERT_LE leaves only Put, not the calling test: a text that does not fit is reported and
    // not copied, and the test goes on to decode the item without it.
    ASSERT_LE(offset + text.size(), N);
    std::memcpy(buffer + offset, text.data(), text.size());
}

template <std::size_t N>
void PutInt(unsigned char (&buffer)[N], std::size_t offset, std::uint32_t value)
{
    // Lowest byte first, whatever the byte order of the host: 0x01020304 is stored as 04 03 02 01.
    // The caller must leave four bytes from offset on.
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// One expected message. The case tables fill it by position, so a change in the order of these
// fields must be made in the rows too; the neighbouring strings would swap without a compile
// error.
struct Decoded
{
    std::string area;
    std::string node;
    std::string tag;
    std::string text;
    std::string user1;
    std::string user2;
    int priority;
    int state;
    bool coming;
};

void ExpectRecords(const CFixMessageArray &messages, const std::vector<Decoded> &expected)
{
    // Leaves on a different count, because the loop indexes expected by the positions of messages.
    ASSERT_EQ(messages.GetSize(), static_cast<int>(expected.size()));
    for (int i = 0; i < messages.GetSize(); ++i) {
        SCOPED_TRACE(i);
        const CFixMessage &m = messages[i];
        const Decoded &e = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.m_strArea, e.area);
        EXPECT_EQ(m.m_strNode, e.node);
        EXPECT_EQ(m.m_strTag, e.tag);
        EXPECT_EQ(m.m_strText, e.text);
        EXPECT_EQ(m.m_strUserTxt1, e.user1);
        EXPECT_EQ(m.m_strUserTxt2, e.user2);
        EXPECT_EQ(m.m_nPriority, e.priority);
        EXPECT_EQ(m.m_nState, e.state);
        EXPECT_EQ(m.m_bComming, e.coming);
    }
}

// 194 bytes: mask at 0 (16-bit little-endian), text 2..139, tag 140..170,
// node 171..187, priority code 188, signed state 189.
struct Fix32Case
{
    // Used by PrintTo, so a failing row is listed by name.
    const char *name;
    unsigned char maskLow;
    unsigned char maskHigh;
    unsigned char priority;
    unsigned char state;
    std::vector<Decoded> expected;
};

void PrintTo(const Fix32Case &c, std::ostream *out) { *out << c.name; }

// Each row becomes one test with its own 194-byte record; the mask, priority and state bytes vary
// while the texts stay the same.
class Fix32LayoutTest : public testing::TestWithParam<Fix32Case> {};

TEST_P(Fix32LayoutTest, FieldsComeFromTheirOffsets)
{
    const Fix32Case &c = GetParam();
    unsigned char record[194] = {};
    record[0] = c.maskLow;
    record[1] = c.maskHigh;
    Put(record, 2, "Level high");
    // Each room filled to its last byte: the next field starts right behind.
    Put(record, 140, std::string(30, 't') + "T");
    // The 17 characters end at 187 with no terminator, and the priority code follows at 188. With
    // code 1 or 2 there, a decoder that looked for a zero byte instead of stopping at the room's
    // end would take the code into the node name.
    Put(record, 171, std::string(16, 'n') + "N");
    record[188] = c.priority;
    record[189] = c.state;
    // A nonzero byte behind the state: reading the state wider than one byte, or one place too
    // far, would not give the expected 3, 0 or -1.
    record[190] = 'X';

    CFixMessageArray messages;
    DecodeFix32Record(record, messages);
    ExpectRecords(messages, c.expected);
}

// Must stay above the case table, which copies these strings while it is initialized; within one
// source file that happens in order of definition.
const std::string kTag31 = std::string(30, 't') + "T";
const std::string kNode17 = std::string(16, 'n') + "N";

// clang-format off
const Fix32Case kFix32Cases[] = {
    {"LowByteBitZero", 0x01, 0x00, 0, 3, {{"A", kNode17, kTag31, "Level high", "", "", 3, 3, true}}},
    {"HighByteBitZeroIsAreaI", 0x00, 0x01, 1, 0, {{"I", kNode17, kTag31, "Level high", "", "", 4, 0, false}}},
    {"BitsOneAndFifteen", 0x02, 0x80, 2, 0xFF,
     {{"B", kNode17, kTag31, "Level high", "", "", 0, -1, true},
      {"P", kNode17, kTag31, "Level high", "", "", 0, -1, true}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Records, Fix32LayoutTest, testing::ValuesIn(kFix32Cases),
                         named_rows::RowName());

// The mask selects area A only. State 0 gives a message that is not coming, and priority code 0
// gives 3. The text leaves no terminator before the tag, so its last 56 of 138 characters must end
// exactly at Z.
TEST(Fix32Layout, TextFillsItsWholeRoom)
{
    unsigned char record[194] = {};
    record[0] = 0x01;
    // 138 bytes of text up to the tag at 140: the first 82 are dropped.
    const std::string text = std::string(82, 'x') + std::string(55, 'y') + "Z";
    Put(record, 2, text);
    Put(record, 140, "T1");
    Put(record, 171, "SCADA1");
    CFixMessageArray messages;
    DecodeFix32Record(record, messages);
    ExpectRecords(messages, {{"A", "SCADA1", "T1", std::string(55, 'y') + "Z", "", "", 3, 0, false}});
}

// 1668 bytes in fifteen areas at 0, 4, 8, 12, 145, 245, 348, 352, 802, 826,
// 850, 1056, 1152, 1322, 1664.
struct IfixCase
{
    const char *name;
    // Decides together with the coming byte: kind 1 with byte 1 is expected as coming, kind 2 with
    // the same byte as going.
    std::uint32_t kind;
    std::string tag;       // area 11 + 104, room 31
    std::string tag2;      // area 11 + 135, room 55
    unsigned char coming;  // area 11 + 190
    std::uint32_t priority;
    // With 0 a single message for the area ALL is expected. Empty slots give no message: a count
    // of 3 with only the third name set gives one.
    std::uint32_t areaCount;
    std::vector<std::string> areaNames;  // area 8, slots of 30
    std::vector<Decoded> expected;
};

void PrintTo(const IfixCase &c, std::ostream *out) { *out << c.name; }

class IfixLayoutTest : public testing::TestWithParam<IfixCase> {};

const std::string kText133 = std::string(132, 'a') + "A";
const std::string kNode100 = std::string(99, 'n') + "N";
const std::string kUser83 = std::string(82, 'u') + "U";
const std::string kUser85 = std::string(84, 'v') + "V";
const std::string kTag2Of55 = std::string(54, 's') + "S";
const std::string kArea30 = std::string(29, 'r') + "R";

TEST_P(IfixLayoutTest, FieldsComeFromTheirOffsets)
{
    const IfixCase &c = GetParam();
    unsigned char block[1668] = {};
    // Every unread area holds bytes of its own, so a read from the wrong
    // place shows.
    std::memset(block + 4, 0x7A, 4);
    // Fills 245 to 346. The node name occupies 145 to 244 in full, so reading past its room would
    // add a q.
    std::memset(block + 245, 'q', 102);
    std::memset(block + 802, 'q', 48);
    std::memset(block + 1056, 'q', 95);
    std::memset(block + 1322, 'q', 341);
    PutInt(block, 0, c.kind);
    PutInt(block, 8, c.priority);
    Put(block, 12, kText133);
    Put(block, 145, kNode100);
    PutInt(block, 348, c.areaCount);
    for (std::size_t i = 0; i < c.areaNames.size(); ++i)
        Put(block, 352 + 30 * i, c.areaNames[i]);
    Put(block, 850 + 104, c.tag);
    // 850 + 135 is directly behind the 31 bytes of the first tag, and 55 bytes later comes the
    // coming byte at 850 + 190. The decoder is expected to use this tag when the first is empty.
    Put(block, 850 + 135, c.tag2);
    block[850 + 190] = c.coming;
    Put(block, 1152 + 2, kUser83);
    Put(block, 1152 + 85, kUser85);
    PutInt(block, 1664, 0x01020304);

    CFixMessageArray messages;
    DecodeIfixBlock(block, messages);
    ExpectRecords(messages, c.expected);
}

const std::string kTag31Filled = std::string(30, 'g') + "G";

// clang-format off
const IfixCase kIfixCases[] = {
    {"KindOneFirstTag", 1, kTag31Filled, kTag2Of55, 1, 0, 2, {"Norvicaster.Team1", kArea30},
     {{"Norvicaster.Team1", kNode100, kTag31Filled, kText133, kUser83, kUser85, 3, -1, true},
      {kArea30, kNode100, kTag31Filled, kText133, kUser83, kUser85, 3, -1, true}}},
    {"SecondTagFillsItsRoom", 2, "", kTag2Of55, 1, 1, 0, {},
     {{"ALL", kNode100, kTag2Of55, kText133, kUser83, kUser85, 4, -1, false}}},
    {"ThirdSlot", 1, "T1", "", 0, 7, 3, {"", "", "Norvicaster.C"},
     {{"Norvicaster.C", kNode100, "T1", kText133, kUser83, kUser85, 0, -1, false}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Blocks, IfixLayoutTest, testing::ValuesIn(kIfixCases),
                         named_rows::RowName());

TEST(IfixLayout, AreasArePassedAtTheirOffsets)
{
    const int offsets[] = IFIX_AREA_OFFSETS;
    // Areas count from 1 in the failure text, so area 11 is the one at 850.
    const int expected[] = {0, 4, 8, 12, 145, 245, 348, 352, 802, 826, 850, 1056, 1152, 1322, 1664};
    // Equal sizes keep the loop inside both arrays.
    ASSERT_EQ(sizeof offsets, sizeof expected);
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(offsets[i], expected[i]) << "area " << i + 1;
}

} // namespace
