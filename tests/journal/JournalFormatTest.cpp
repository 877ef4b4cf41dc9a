// The journal's bytes: the same on every system, and every kind of damage
// recognised without losing a whole entry that could still be read.
#include "journal/JournalFormat.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace journal;

namespace {

// The fields hold values that a careless format would lose: a byte outside ASCII in the text, a
// zero byte in m_strUserTxt2 and a negative m_nState. A record that reads back equal shows that
// strings are not cut at a zero and that the sign survives.
CFixMessage Record(const std::string &tag)
{
    CFixMessage record;
    record.m_bComming = true;
    record.m_strArea = "Norvicaster.Team1";
    record.m_strNode = "SCADA1";
    record.m_strTag = tag;
    record.m_strText = "Alarm \xE4 " + tag;
    record.m_strUserTxt1 = "eins";
    // The length 5 is given because the plain literal would end at its zero byte and leave only
    // "zw".
    record.m_strUserTxt2 = std::string("zw\0ei", 5);
    record.m_nPriority = 3;
    record.m_nState = -1;
    return record;
}

JournalEntry Taken(std::uint64_t sequence, const std::string &tag)
{
    JournalEntry entry;
    entry.kind = EntryKind::Taken;
    entry.nSequence = sequence;
    entry.record = Record(tag);
    return entry;
}

// The record stays as constructed. In these tests a done mark carries a sequence number and no
// call id, a call mark a call id and the number 0.
JournalEntry Mark(EntryKind kind, std::uint64_t sequence, const std::string &callId = {})
{
    JournalEntry entry;
    entry.kind = kind;
    entry.nSequence = sequence;
    entry.strCallId = callId;
    return entry;
}

// Compares with EXPECT, so one run shows each field that differs. A field added to the record
// needs a line here too, or its loss would go unnoticed.
void ExpectSameEntry(const JournalEntry &expected, const JournalEntry &actual)
{
    EXPECT_EQ(expected.kind, actual.kind);
    EXPECT_EQ(expected.nSequence, actual.nSequence);
    EXPECT_EQ(expected.strCallId, actual.strCallId);
    const CFixMessage &a = expected.record;
    const CFixMessage &b = actual.record;
    EXPECT_EQ(a.m_bComming, b.m_bComming);
    EXPECT_EQ(a.m_strArea, b.m_strArea);
    EXPECT_EQ(a.m_strNode, b.m_strNode);
    EXPECT_EQ(a.m_strTag, b.m_strTag);
    EXPECT_EQ(a.m_strText, b.m_strText);
    EXPECT_EQ(a.m_strUserTxt1, b.m_strUserTxt1);
    EXPECT_EQ(a.m_strUserTxt2, b.m_strUserTxt2);
    EXPECT_EQ(a.m_nPriority, b.m_nPriority);
    EXPECT_EQ(a.m_nState, b.m_nState);
}

// A journal of four entries: two taken records, a done mark, an open call.
std::vector<JournalEntry> FourEntries()
{
    return {Taken(1, "T1"), Taken(2, "T2"), Mark(EntryKind::Done, 1),
            Mark(EntryKind::CallOpened, 0, "SCADA1|T2")};
}

std::string Encode(const std::vector<JournalEntry> &entries,
                   std::vector<std::size_t> *starts = nullptr)
{
    std::string bytes = EncodeHeader();
    for (const JournalEntry &entry : entries) {
        // The offset is taken before the entry is appended, so it is where that entry's marker
        // begins. After the 16 bytes of header, starts[0] is 16.
        if (starts != nullptr)
            starts->push_back(bytes.size());
        bytes += EncodeEntry(entry);
    }
    return bytes;
}

TEST(JournalFormat, EveryEntryKindReadsBackAsWritten)
{
    // The done mark's number has its upper 32 bits set, so a number cut to 32 bits on the way
    // would not compare equal.
    const std::vector<JournalEntry> entries = {
        Taken(7, "T1"), Mark(EntryKind::Done, 0xFFFFFFFF12345678ull),
        Mark(EntryKind::CallOpened, 0, "SCADA1|\xC4T"), Mark(EntryKind::CallClosed, 0, "SCADA1|T")};
    const DecodedJournal decoded = DecodeJournal(Encode(entries));
    EXPECT_EQ(decoded.condition, JournalCondition::Whole);
    ASSERT_EQ(decoded.entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        ExpectSameEntry(entries[i], decoded.entries[i]);
}

// The bytes are fixed: a journal written on one system reads the same on
// the other, whatever the word size or byte order.
TEST(JournalFormat, BytesAreTheSameOnEverySystem)
{
    // Pins the first 12 bytes only: eight of text and the version 1, lowest byte first. The rest
    // is taken from the function itself and so compares equal whatever it holds.
    EXPECT_EQ(EncodeHeader(),
              std::string("QVJOURNL\x01\x00\x00\x00", 12) + EncodeHeader().substr(12));
    // Each byte of the number is different, so a wrong byte order shows: 08 has to come first and
    // 01 last.
    const std::string done = EncodeEntry(Mark(EntryKind::Done, 0x0102030405060708ull));
    // Marker (4 bytes), body length 9 (4 bytes), then the body: the letter D and the 8-byte
    // number, 17 in all. The literal is split before the D because D is a hex digit and would be
    // read as part of the \x00 escape.
    const std::string expected("\xE7JE\x1A\x09\x00\x00\x00"
                               "D\x08\x07\x06\x05\x04\x03\x02\x01",
                               17);
    ASSERT_EQ(done.size(), expected.size() + 4);
    EXPECT_EQ(done.substr(0, 17), expected);
    // The published check value of the common CRC-32, which ties the checksum to that standard and
    // not just to itself.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

struct DamageCase
{
    const char *name;
    // Changes the bytes of FourEntries(); starts holds where each entry begins.
    std::string (*damage)(std::string bytes, const std::vector<std::size_t> &starts);
    JournalCondition condition;
    // The entries of FourEntries() still read, by index.
    std::vector<std::size_t> kept;
};

// The lambdas capture nothing, as they must to convert to the plain function pointer; what they
// need of the journal comes in through bytes and starts.
const DamageCase kDamageCases[] = {
    {"CutInsideTheLastEntry",
     [](std::string bytes, const std::vector<std::size_t> &) {
         // Leaves one of the four bytes that follow the body, so the entry is complete but for its
         // checksum.
         return bytes.substr(0, bytes.size() - 3);
     },
     JournalCondition::Cut,
     {0, 1, 2}},
    {"CutInsideTheLastMarker",
     [](std::string bytes, const std::vector<std::size_t> &starts) {
         return bytes.substr(0, starts[3] + 2);
     },
     JournalCondition::Cut,
     {0, 1, 2}},
    {"CutInsideTheHeader",
     [](std::string bytes, const std::vector<std::size_t> &) { return bytes.substr(0, 10); },
     JournalCondition::Cut,
     {}},
    {"ByteChangedInTheSecondEntry",
     [](std::string bytes, const std::vector<std::size_t> &starts) {
         // Offset 20 lies past the marker, the length and the 9 bytes of kind and number, so the
         // length stays true and only the content is wrong.
         bytes[starts[1] + 20] ^= 0x40;
         return bytes;
     },
     JournalCondition::Damaged,
     {0, 2, 3}},
    {"LengthOfTheFirstEntryOverwritten",
     [](std::string bytes, const std::vector<std::size_t> &starts) {
         // Byte 7 is the highest of the length, which now claims some two thousand million bytes.
         // The three entries after it are still expected, so the reader may not trust the length
         // to find the next one.
         bytes[starts[0] + 7] = '\x7F';
         return bytes;
     },
     JournalCondition::Damaged,
     {1, 2, 3}},
    {"ZerosWrittenOverTheThirdEntry",
     [](std::string bytes, const std::vector<std::size_t> &starts) {
         for (std::size_t i = starts[2]; i < starts[3]; ++i)
             bytes[i] = '\0';
         return bytes;
     },
     JournalCondition::Damaged,
     {0, 1, 3}},
    {"HeaderDamagedEntriesWhole",
     [](std::string bytes, const std::vector<std::size_t> &) {
         // Turns the opening text into "QVXOURNL". The entries carry their own markers and
         // checksums and are still expected.
         bytes[2] = 'X';
         return bytes;
     },
     JournalCondition::Damaged,
     {0, 1, 2, 3}},
    {"GarbageAppended",
     [](std::string bytes, const std::vector<std::size_t> &) { return bytes + "garbage"; },
     JournalCondition::Damaged,
     {0, 1, 2, 3}},
    {"AnotherVersion",
     [](std::string bytes, const std::vector<std::size_t> &) {
         // A header that is whole, with a correct checksum, but says version 2. Unlike a damaged
         // header it makes the journal foreign, and none of the entries behind it may be read.
         std::string header = "QVJOURNL" + std::string("\x02\x00\x00\x00", 4);
         const std::uint32_t crc = Crc32(header);
         for (int shift = 0; shift < 32; shift += 8)
             header += static_cast<char>((crc >> shift) & 0xFF);
         return header + bytes.substr(16);
     },
     JournalCondition::Foreign,
     {}},
    {"TextFile",
     [](std::string, const std::vector<std::size_t> &) {
         return std::string("[Messages]\r\nAddNode=1\r\n");
     },
     JournalCondition::Foreign,
     {}},
    {"Empty",
     [](std::string, const std::vector<std::size_t> &) { return std::string(); },
     JournalCondition::Whole,
     {}},
};

class JournalDamage : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(JournalDamage, IsRecognisedAndWhatIsWholeIsRead)
{
    const DamageCase &damage = GetParam();
    std::vector<std::size_t> starts;
    const std::vector<JournalEntry> entries = FourEntries();
    // The second argument is a reference to starts, so it does not matter which argument is
    // evaluated first: Encode has filled the vector before the damage function runs.
    const std::string bytes = damage.damage(Encode(entries, &starts), starts);

    const DecodedJournal decoded = DecodeJournal(bytes);

    EXPECT_EQ(decoded.condition, damage.condition);
    // Stops the test on a wrong count, since the loop below indexes decoded.entries by the
    // expected one.
    ASSERT_EQ(decoded.entries.size(), damage.kept.size());
    for (std::size_t i = 0; i < damage.kept.size(); ++i)
        ExpectSameEntry(entries[damage.kept[i]], decoded.entries[i]);
    if (damage.condition != JournalCondition::Whole) {
        EXPECT_GT(decoded.nBadBytes, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JournalDamage, ::testing::ValuesIn(kDamageCases),
                         named_rows::RowName());

// Markers every few bytes, each claiming an entry of the longest length:
// every one of them costs the checksum over that length. Read whole, the
// 2 MiB below would take hours; the reading stops once what it spent on
// entries that failed passes a bound in the file's size, and keeps what was
// whole before.
TEST(JournalFormat, MarkersClaimingLongEntriesEndTheReadingAsDamage)
{
    std::string bytes = Encode({Taken(1, "T1")});
    const std::size_t hostileStart = bytes.size();
    // Cut from a real entry, so the test follows the format if the marker changes.
    const std::string marker = EncodeEntry(Taken(2, "T2")).substr(0, 4);
    std::string claim = marker;
    for (int shift = 0; shift < 32; shift += 8)
        claim += static_cast<char>((kMaxEntryBody >> shift) & 0xFF);
    // Each claim is 8 bytes, marker and length, so 1 MiB holds 131072 of them.
    while (bytes.size() < hostileStart + (std::size_t{1} << 20))
        bytes += claim;
    // The filler holds no marker. It gives the claimed bodies bytes to lie in, where a claim
    // running past the end could be refused without any checksum.
    bytes.resize(bytes.size() + (std::size_t{1} << 20), 'x');

    const DecodedJournal decoded = DecodeJournal(bytes);

    EXPECT_EQ(decoded.condition, JournalCondition::Damaged);
    ASSERT_EQ(decoded.entries.size(), 1u);
    ExpectSameEntry(Taken(1, "T1"), decoded.entries[0]);
    EXPECT_EQ(decoded.nFirstBadOffset, hostileStart);
    // Everything from the first claim to the end counts as bad, 2 MiB here, including what was not
    // examined once the reading stopped.
    EXPECT_EQ(decoded.nBadBytes, bytes.size() - hostileStart);
}

} // namespace
