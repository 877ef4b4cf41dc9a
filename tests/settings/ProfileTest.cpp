/*
 * Checks how settings are stored in a profile file and read back, comparing both the values
 * returned and the exact bytes on disk. The fixture gives each test its own temporary directory
 * and a profile whose file does not exist yet; tests write through sections and then look at one
 * stored line or the whole file. Tables of cases cover strings, long values and integers, while
 * single tests cover defaults, letter case, files edited by hand, unreadable files and writes
 * gathered into one change.
 */
#include "settings/Profile.h"

#include "platform/ProgramPath.h"
#include "tests/support/NamedRows.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace {

// Not derived from a googletest class, so that it can be combined with TestWithParam for the
// tables and with Test for the single tests.
class ProfileFixture
{
protected:
    // The line the file holds for the key, without its line end; "<none>"
    // when there is none.
    std::string StoredLine(const std::string &key) const
    {
        const std::string contents = TempDirectory::ReadFile(m_path);
        // The equals sign belongs to the prefix, so that "AddNode" does not match a line
        // "AddNodes=1". Case counts here, and sections are not looked at: the first matching line
        // in the file wins.
        const std::string prefix = key + "=";
        std::size_t start = 0;
        // For key b in "a=1\r\nb=2\r\n" the first line ends at 3 and does not match, the next
        // starts at 5 and "b=2" is returned.
        while (start < contents.size()) {
            std::size_t end = contents.find("\r\n", start);
            // A last line without a line end reaches to the end of the file; start then lands
            // beyond the size and the loop stops.
            if (end == std::string::npos)
                end = contents.size();
            if (contents.compare(start, prefix.size(), prefix) == 0)
                return contents.substr(start, end - start);
            start = end + 2;
        }
        return "<none>";
    }

    // The order of these three members matters: the path is made from the directory and the
    // profile from the path. They are destroyed in reverse, so the profile is gone before its
    // directory.
    TempDirectory m_dir;
    std::string m_path = m_dir.File("quorvel.cfg");
    CProfile m_profile{m_path};
};

// ---------------------------------------------------------------------------
// Strings: what is stored and what reads back

struct RoundTripCase
{
    const char *name;
    std::string value;
    std::string stored;  // the file's line for the key
    // Differs from value only where the value holds line ends, which a one-line entry cannot keep.
    std::string readBack;
};

class StringRoundTripTest : public ProfileFixture, public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(StringRoundTripTest, StoresAndReadsBack)
{
    const RoundTripCase &c = GetParam();
    CSection section(m_profile, "Messages");
    ASSERT_TRUE(section.WriteString("TxtComming", c.value));
    EXPECT_EQ(StoredLine("TxtComming"), c.stored);

    // Neither a test value nor the default, so a read that leaves the target alone is noticed.
    std::string target = "unset";
    CSection reader(m_profile, "Messages");
    reader.GetString("TxtComming", target, "<default>");
    EXPECT_EQ(target, c.readBack);
}

// Blanks or tabs at an end put the value in double quotes, and so does a pair of quotes around it,
// since reading takes one pair off: "'abc'" would otherwise come back as abc. A quote at one end
// only is no pair and stays bare. CR and LF each become a blank but do not cause quoting: "abc\n"
// is stored as "abc " without quotes and reads back as "abc".
const RoundTripCase kRoundTripCases[] = {
    {"Plain", "abc", "TxtComming=abc", "abc"},
    {"LeadingBlank", " abc", "TxtComming=\" abc\"", " abc"},
    {"TrailingBlank", "abc ", "TxtComming=\"abc \"", "abc "},
    {"TwoBlanks", "  ", "TxtComming=\"  \"", "  "},
    {"InnerBlank", "a b", "TxtComming=a b", "a b"},
    {"Empty", "", "TxtComming=", ""},
    {"CarriageReturnLineFeed", "a\r\nb", "TxtComming=a  b", "a  b"},
    {"TrailingLineFeed", "abc\n", "TxtComming=abc ", "abc"},
    {"LeadingLineFeed", "\nabc", "TxtComming= abc", "abc"},
    {"LeadingTab", "\tabc", "TxtComming=\"\tabc\"", "\tabc"},
    {"TrailingTab", "abc\t", "TxtComming=\"abc\t\"", "abc\t"},
    {"VerticalTabAndFormFeed", "\vabc\f", "TxtComming=\"\vabc\f\"", "\vabc\f"},
    {"EnclosingDoubleQuotes", "\"abc\"", "TxtComming=\"\"abc\"\"", "\"abc\""},
    {"EnclosingSingleQuotes", "'abc'", "TxtComming=\"'abc'\"", "'abc'"},
    {"OneQuote", "\"", "TxtComming=\"", "\""},
    {"QuoteAtOneEnd", "\"abc", "TxtComming=\"abc", "\"abc"},
    {"QuotedWithBlanks", " \"a\" ", "TxtComming=\" \"a\" \"", " \"a\" "},
    {"Utf8", "Störung Halle 3", "TxtComming=Störung Halle 3", "Störung Halle 3"},
    {"EqualsAndSemicolon", "a=b;c", "TxtComming=a=b;c", "a=b;c"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StringRoundTripTest, ::testing::ValuesIn(kRoundTripCases),
                         named_rows::RowName());

// ---------------------------------------------------------------------------
// Long values: one read up to 2027 characters, a second one up to 59999

struct LengthCase
{
    const char *name;
    std::size_t written;
    // How many characters come back, counted from the start of the value.
    std::size_t read;
};

class LongValueTest : public ProfileFixture, public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(LongValueTest, ReadsWholeUpTo59999)
{
    std::string value;
    // The running alphabet makes a lost or doubled character visible where two reads might join; a
    // value of one repeated letter would show only a wrong length.
    for (std::size_t i = 0; i < GetParam().written; ++i)
        value += static_cast<char>('a' + i % 26);
    CSection section(m_profile, "Messages");
    ASSERT_TRUE(section.WriteString("ConditionText", value));
    // For 60000 characters written, the expected text is the first 59999: the value is cut and not
    // replaced by the default.
    EXPECT_EQ(m_profile.GetString("Messages", "ConditionText", ""), value.substr(0, GetParam().read));
}

// clang-format off
const LengthCase kLengthCases[] = {
    {"Small", 10, 10},          {"OneRead", 2027, 2027},   {"SecondRead", 2028, 2028},
    {"SmallBufferFull", 2047, 2047}, {"BeyondSmallBuffer", 2048, 2048}, {"LargestWhole", 59999, 59999},
    {"CutAt59999", 60000, 59999},    {"FarBeyond", 100000, 59999},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, LongValueTest, ::testing::ValuesIn(kLengthCases),
                         named_rows::RowName());

// ---------------------------------------------------------------------------
// Integers

struct IntCase
{
    const char *name;
    int value;
    const char *stored;
};

class IntRoundTripTest : public ProfileFixture, public ::testing::TestWithParam<IntCase>
{
};

TEST_P(IntRoundTripTest, StoresDecimalText)
{
    CSection section(m_profile, "Signing");
    ASSERT_TRUE(section.WriteInt("SignFixToNorvMode", GetParam().value));
    EXPECT_EQ(StoredLine("SignFixToNorvMode"), GetParam().stored);
    // Neither 12345 nor the default 77 occurs in the table, so an untouched target or a default
    // returned by mistake fails the test.
    int target = 12345;
    EXPECT_EQ(section.GetInt("SignFixToNorvMode", target, 77), GetParam().value);
    EXPECT_EQ(target, GetParam().value);
}

// The smallest value is worth its own row, because its magnitude, 2147483648, does not fit into an
// int and a conversion that drops the sign first would overflow.
const IntCase kIntCases[] = {
    {"Zero", 0, "SignFixToNorvMode=0"},
    {"MinusOne", -1, "SignFixToNorvMode=-1"},
    {"One", 1, "SignFixToNorvMode=1"},
    {"Largest", INT_MAX, "SignFixToNorvMode=2147483647"},
    {"Smallest", INT_MIN, "SignFixToNorvMode=-2147483648"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IntRoundTripTest, ::testing::ValuesIn(kIntCases),
                         named_rows::RowName());

// ---------------------------------------------------------------------------

class ProfileTest : public ProfileFixture, public ::testing::Test
{
};

TEST_F(ProfileTest, NoFileGivesDefaultsAndFirstWriteCreatesIt)
{
    CSection messages(m_profile, "Messages");
    int priority = 0;
    // The default is both returned and stored in the target, which starts with a different value
    // to show it.
    EXPECT_EQ(messages.GetInt("UseMessagePriority", priority, 1), 1);
    EXPECT_EQ(priority, 1);
    std::string queue;
    CSection(m_profile, "FIX").GetString("QueueName", queue, "AlarmUserQueue1");
    EXPECT_EQ(queue, "AlarmUserQueue1");
    // Reading alone must not create the file.
    EXPECT_FALSE(std::filesystem::exists(m_path));

    ASSERT_TRUE(messages.WriteInt("UseMessagePriority", 1));
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[Messages]\r\nUseMessagePriority=1\r\n");
}

// An empty string is a stored value like others, so a user can clear a text without getting the
// default back.
TEST_F(ProfileTest, EmptyValueIsNotTheDefault)
{
    CSection section(m_profile, "Messages");
    ASSERT_TRUE(section.WriteString("TxtGoing", ""));
    std::string target;
    section.GetString("TxtGoing", target, "default");
    EXPECT_EQ(target, "");
    // An integer key with an empty value still reads as its default.
    int number = 0;
    EXPECT_EQ(section.GetInt("TxtGoing", number, 9), 9);
}

TEST_F(ProfileTest, SectionsAndKeysIgnoreCase)
{
    CSection lower(m_profile, "signing");
    ASSERT_TRUE(lower.WriteInt("signnorvtofix", 0));
    // Finds the section and key written above in other letters and replaces that line instead of
    // adding a second. The section header keeps its first spelling, while the key takes the
    // spelling of the latest write.
    ASSERT_TRUE(CSection(m_profile, "SIGNING").WriteInt("SignNorvToFix", 1));
    EXPECT_EQ(m_profile.GetInt("Signing", "SIGNNORVTOFIX", 5), 1);
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[signing]\r\nSignNorvToFix=1\r\n");
}

TEST_F(ProfileTest, HandWrittenFileIsKept)
{
    // Has what an editor may leave behind: a byte order mark, bare LF line ends, blanks around the
    // equals sign, a quoted value, comments and a last line without an end.
    const std::string before = "\xEF\xBB\xBF; Quorvel settings\n"
                               "\n"
                               "[FIX]\n"
                               "QueueName = AlarmUserQueue2\n"
                               "\n"
                               "[VIGL]\n"
                               "TraceServer=\"trace-host\"\n"
                               "# end";
    TempDirectory::WriteFile(m_path, before);
    EXPECT_EQ(m_profile.GetString("FIX", "QueueName", "x"), "AlarmUserQueue2");
    EXPECT_EQ(CProfile(m_path).GetString("VIGL", "TraceServer", "."), "trace-host");

    ASSERT_TRUE(CSection(m_profile, "FIX").WriteString("QueueName", "AlarmUserQueue3"));
    ASSERT_TRUE(CSection(m_profile, "Messages").WriteInt("AddNode", 1));
    // Only the changed line is written anew, without the blanks around its equals sign and with CR
    // LF. The other lines keep their bytes, except that "# end" gets a line end so that the new
    // section starts on its own line.
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "\xEF\xBB\xBF; Quorvel settings\n"
                                               "\n"
                                               "[FIX]\n"
                                               "QueueName=AlarmUserQueue3\r\n"
                                               "\n"
                                               "[VIGL]\n"
                                               "TraceServer=\"trace-host\"\n"
                                               "# end\r\n"
                                               "[Messages]\r\n"
                                               "AddNode=1\r\n");
}

TEST_F(ProfileTest, UnreadableProfileGivesDefaults)
{
    // A directory in the file's place fails to open as a file even for root, whom permission bits
    // would not stop.
    std::filesystem::create_directory(m_path);
    EXPECT_EQ(m_profile.GetString("FIX", "QueueName", "AlarmUserQueue1"), "AlarmUserQueue1");
    EXPECT_EQ(m_profile.GetInt("Signing", "SignFixToNorv", 1), 1);
    EXPECT_FALSE(CSection(m_profile, "Signing").WriteInt("SignFixToNorv", 0));
}

// One change of several keys: gathered, then written at once, exactly as the
// same writes one by one would have left the file.
TEST_F(ProfileTest, GatheredWritesReachTheFileTogether)
{
    TempDirectory::WriteFile(m_path, "[Signing]\r\nSignNorvToFix=0\r\n");
    m_profile.BeginWrites();
    CSection messages(m_profile, "Messages");
    CSection signing(m_profile, "Signing");
    // While writes are gathered, true means only that the write was taken; whether it could be
    // stored is told by EndWrites.
    EXPECT_TRUE(messages.WriteInt("AddNode", 1));
    EXPECT_TRUE(messages.WriteString("TxtHi", " hi "));
    EXPECT_TRUE(signing.WriteInt("SignNorvToFix", 1));
    // Overrides the gathered 1 but keeps its place, so AddNode still stands before TxtHi in the
    // result.
    EXPECT_TRUE(messages.WriteInt("AddNode", 0));
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[Signing]\r\nSignNorvToFix=0\r\n")
        << "written before the end";
    EXPECT_TRUE(m_profile.EndWrites());
    EXPECT_EQ(TempDirectory::ReadFile(m_path),
              "[Signing]\r\nSignNorvToFix=1\r\n"
              "[Messages]\r\nAddNode=0\r\nTxtHi=\" hi \"\r\n");
    // After the end every write goes to the file at once again.
    EXPECT_TRUE(signing.WriteInt("SignFixToNorv", 0));
    EXPECT_EQ(StoredLine("SignFixToNorv"), "SignFixToNorv=0");
}

TEST_F(ProfileTest, GatheredWriteThatCannotBeStoredLeavesTheOthers)
{
    m_profile.BeginWrites();
    EXPECT_TRUE(CSection(m_profile, "Messages").WriteInt("AddNode", 1)); // gathered
    // A line "Bad=Key=1" would read back as the key Bad, so this key cannot be stored. That shows
    // only in the result of EndWrites, and the writes before and after it still reach the file.
    EXPECT_TRUE(CSection(m_profile, "Messages").WriteInt("Bad=Key", 1)); // gathered
    EXPECT_TRUE(CSection(m_profile, "Signing").WriteInt("SignFixToNorv", 0)); // gathered
    EXPECT_FALSE(m_profile.EndWrites());
    EXPECT_EQ(TempDirectory::ReadFile(m_path),
              "[Messages]\r\nAddNode=1\r\n[Signing]\r\nSignFixToNorv=0\r\n");
}

TEST_F(ProfileTest, GatheredWritesAreStoredWhenTheProfileGoes)
{
    {
        // A profile of its own in an inner scope, so that its destructor has run before the file
        // is checked. EndWrites is left out on purpose.
        CProfile profile(m_path);
        profile.BeginWrites();
        EXPECT_TRUE(CSection(profile, "Messages").WriteInt("AddTag", 1)); // gathered
    }
    EXPECT_EQ(StoredLine("AddTag"), "AddTag=1");
}

TEST(DefaultProfileTest, BesideTheProgramFile)
{
    const std::string program = platform::GetProgramFilePath();
    ASSERT_FALSE(program.empty());
    // "quorvel" gives "quorvel.cfg", "quorvel.exe" gives "quorvel.cfg".
    EXPECT_EQ(CProfile().GetPath(), std::filesystem::path(program).replace_extension(".cfg").string());
}

} // namespace
