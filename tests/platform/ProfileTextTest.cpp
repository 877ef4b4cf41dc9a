/*
 * Checks profile text handling on strings in memory, with no file involved: looking up a value,
 * setting one, and turning a value into an int. Tables of named rows feed one parameterized test
 * per function, so a new case is usually just a new row. The setter's test passes its output back
 * to the lookup, which ties the two together: what one writes, the other must find. Plain tests
 * cover setter inputs that do not fit its table.
 */
#include "platform/ProfileText.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using platform::FindProfileValue;
using platform::ParseProfileInt;
using platform::SetProfileValue;

// ---------------------------------------------------------------------------
// Reading

struct FindCase
{
    const char *name;
    // A std::string and not a C string, because one row has a NUL byte inside a value and the text
    // must not end there.
    std::string contents;
    const char *section;
    const char *key;
    // No value means the key was not found; an empty string means it was found with nothing behind
    // the equals sign. So "k=" expects "", while an empty file expects std::nullopt.
    std::optional<std::string> expected;
};

class FindProfileValueTest : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(FindProfileValueTest, ReadsTheValue)
{
    const FindCase &c = GetParam();
    // Blanks go first, then at most one matching pair of quotes: blanks around "x" in quotes give
    // x, while ""x"" loses only its outer pair and gives "x". Only the first section of a name is
    // searched, so a key that stands only in a second [S] counts as missing.
    EXPECT_EQ(FindProfileValue(c.contents, c.section, c.key), c.expected);
}

// The UTF-8 byte order mark. It must stay above the tables: objects in one file are initialized in
// order of definition, and both tables join this string into their rows while they are built.
const std::string kBom = "\xEF\xBB\xBF";

// clang-format off
const FindCase kFindCases[] = {
    {"Plain", "[FIX]\r\nQueueName=Q1\r\n", "FIX", "QueueName", "Q1"},
    {"MissingKey", "[FIX]\r\nQueueName=Q1\r\n", "FIX", "Other", std::nullopt},
    {"MissingSection", "[FIX]\r\nQueueName=Q1\r\n", "VIGL", "QueueName", std::nullopt},
    {"EmptyFile", "", "FIX", "QueueName", std::nullopt},
    {"EmptyValueIsNotMissing", "[S]\r\nk=\r\n", "S", "k", ""},
    {"BlanksTrimmed", "[S]\r\nk=  a b  \r\n", "S", "k", "a b"},
    {"DoubleQuotesRemoved", "[S]\r\nk=\" abc\"\r\n", "S", "k", " abc"},
    {"SingleQuotesRemoved", "[S]\r\nk=' abc '\r\n", "S", "k", " abc "},
    {"OnlyBlanksInQuotes", "[S]\r\nk=\"  \"\r\n", "S", "k", "  "},
    {"QuotesAfterTrimming", "[S]\r\nk=  \"x\"  \r\n", "S", "k", "x"},
    {"OnePairOnly", "[S]\r\nk=\"\"x\"\"\r\n", "S", "k", "\"x\""},
    {"MismatchedQuotesKept", "[S]\r\nk=\"x'\r\n", "S", "k", "\"x'"},
    {"LoneQuoteKept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
    {"EmptyQuotes", "[S]\r\nk=\"\"\r\n", "S", "k", ""},
    {"TabsTrimmedLikeBlanks", "[S]\r\nk=\tx\t\r\n", "S", "k", "x"},
    {"EqualsInValue", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
    {"BlanksAroundKey", "[S]\r\n  k  = v\r\n", "S", "k", "v"},
    {"SectionCaseIgnored", "[messages]\r\nAddNode=1\r\n", "Messages", "AddNode", "1"},
    {"KeyCaseIgnored", "[Messages]\r\nADDNODE=1\r\n", "Messages", "AddNode", "1"},
    {"BlanksInHeader", " [ FIX ] ; note\r\nk=v\r\n", "FIX", "k", "v"},
    {"HeaderWithoutBracketIsNoHeader", "[FIX\r\nk=v\r\n", "FIX", "k", std::nullopt},
    {"KeyInOtherSection", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "B", "k", std::nullopt},
    {"SecondSection", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n", "B", "k", "2"},
    {"FirstKeyWins", "[S]\r\nk=1\r\nk=2\r\n", "S", "k", "1"},
    {"FirstSectionWins", "[S]\r\nj=1\r\n[S]\r\nk=2\r\n", "S", "k", std::nullopt},
    {"EntryBeforeAnySection", "k=0\r\n[S]\r\nk=1\r\n", "S", "k", "1"},
    {"CommentsSkipped", "[S]\r\n;k=1\r\n#k=2\r\nk=3\r\n", "S", "k", "3"},
    {"LineFeedOnly", "[S]\nk=v\nj=w\n", "S", "j", "w"},
    {"NoFinalLineBreak", "[S]\r\nk=v", "S", "k", "v"},
    {"NoFinalLineBreakCarriageReturn", "[S]\r\nk=v\r", "S", "k", "v"},
    {"ByteOrderMark", kBom + "[S]\r\nk=v\r\n", "S", "k", "v"},
    {"StrayBytes", std::string("[S]\r\n\xFF\xFE\x01=\r\ngarbage\r\nk=v") + '\0' + "w\r\n", "S", "k",
     std::string("v") + '\0' + "w"},
    {"Utf8Value", "[S]\r\nk=Grüße\r\n", "S", "k", "Grüße"},
    {"LongLine", "[S]\r\nk=" + std::string(100000, 'x') + "\r\n", "S", "k", std::string(100000, 'x')},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, FindProfileValueTest, ::testing::ValuesIn(kFindCases),
                         named_rows::RowName());

// ---------------------------------------------------------------------------
// Writing

struct SetCase
{
    const char *name;
    std::string contents;
    const char *section;
    const char *key;
    const char *value;
    // The complete new text, line endings included, or std::nullopt where the setter must refuse
    // the section, key or value.
    std::optional<std::string> expected;
};

class SetProfileValueTest : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(SetProfileValueTest, RewritesOnlyWhatItMust)
{
    const SetCase &c = GetParam();
    const std::optional<std::string> result = SetProfileValue(c.contents, c.section, c.key, c.value);
    // Comparing the whole text catches a change to any other line. A replaced line takes the
    // caller's spelling of the key but leaves the header alone: addnode=1 under [messages] becomes
    // AddNode=0, still under [messages]. Lines the setter writes end in CR LF, even in a text that
    // otherwise uses bare line feeds.
    EXPECT_EQ(result, c.expected);
    // A refused input has no text to read back, and dereferencing an empty optional is undefined.
    if (result) {
        // This holds only for values that survive trimming and unquoting. A row with blanks or
        // quotes at the edges of its value would fail here, so those are tested separately below.
        EXPECT_EQ(FindProfileValue(*result, c.section, c.key), c.value);
    }
}

// Has comments, blank lines and several sections, so that rows can show where an insertion lands:
// a new key in FIX goes right behind QueueName=Q1, before the blank line. The text ends with a
// VIGL entry and a line break, which lets rows for a key in that section or for a new section
// expect kKept plus the added lines.
const std::string kKept = "; settings\r\n"
                          "\r\n"
                          "[FIX]\r\n"
                          "QueueName=Q1\r\n"
                          "\r\n"
                          "; about messages\r\n"
                          "[Messages]\r\n"
                          "AddNode=1\r\n"
                          "AddTag=0\r\n"
                          "\r\n"
                          "[VIGL]\r\n"
                          "TraceServer=.\r\n";

// clang-format off
const SetCase kSetCases[] = {
    {"NewFile", "", "Messages", "UseMessagePriority", "1", "[Messages]\r\nUseMessagePriority=1\r\n"},
    {"ReplaceKeepsAllElse", kKept, "Messages", "AddNode", "0",
     "; settings\r\n\r\n[FIX]\r\nQueueName=Q1\r\n\r\n; about messages\r\n[Messages]\r\nAddNode=0\r\n"
     "AddTag=0\r\n\r\n[VIGL]\r\nTraceServer=.\r\n"},
    {"NewKeyBehindLastEntry", kKept, "FIX", "Extra", "x",
     "; settings\r\n\r\n[FIX]\r\nQueueName=Q1\r\nExtra=x\r\n\r\n; about messages\r\n[Messages]\r\nAddNode=1\r\n"
     "AddTag=0\r\n\r\n[VIGL]\r\nTraceServer=.\r\n"},
    {"NewKeyInLastSection", kKept, "VIGL", "Other", "y", kKept + "Other=y\r\n"},
    {"NewSectionAtEnd", kKept, "Signing", "SignFixToNorv", "1", kKept + "[Signing]\r\nSignFixToNorv=1\r\n"},
    {"CaseIgnoredOnReplace", "[messages]\r\naddnode=1\r\n", "Messages", "AddNode", "0", "[messages]\r\nAddNode=0\r\n"},
    {"NewKeyInEmptySection", "[S]\r\n[T]\r\n", "S", "k", "v", "[S]\r\nk=v\r\n[T]\r\n"},
    {"NoFinalLineBreakNewSection", "[A]\r\nx=1", "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
    {"NoFinalLineBreakNewKey", "[A]\r\nx=1", "A", "k", "v", "[A]\r\nx=1\r\nk=v\r\n"},
    {"NoFinalLineBreakReplace", "[A]\r\nk=1", "A", "k", "2", "[A]\r\nk=2\r\n"},
    {"HeaderWithoutLineBreak", "[A]", "A", "k", "v", "[A]\r\nk=v\r\n"},
    {"LineFeedLinesKept", "[A]\nx=1\n\n[B]\ny=2\n", "A", "k", "v", "[A]\nx=1\nk=v\r\n\n[B]\ny=2\n"},
    {"ByteOrderMarkKept", kBom + "[A]\r\nk=1\r\n", "A", "k", "2", kBom + "[A]\r\nk=2\r\n"},
    {"ByteOrderMarkOnly", kBom, "A", "k", "v", kBom + "[A]\r\nk=v\r\n"},
    {"OnlyFirstDuplicateReplaced", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "3", "[A]\r\nk=3\r\nk=2\r\n"},
    {"FirstSectionOfName", "[A]\r\nx=1\r\n[A]\r\nk=2\r\n", "A", "k", "3", "[A]\r\nx=1\r\nk=3\r\n[A]\r\nk=2\r\n"},
    {"CommentedKeyNotReplaced", "[A]\r\n;k=1\r\n", "A", "k", "2", "[A]\r\nk=2\r\n;k=1\r\n"},
    {"EmptyValue", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
    {"InnerBlanks", "", "A", "k", "a  b", "[A]\r\nk=a  b\r\n"},
    {"RejectsLineBreakInValue", "", "A", "k", "a\nb", std::nullopt},
    {"RejectsCarriageReturnInValue", "", "A", "k", "a\rb", std::nullopt},
    {"RejectsEmptySection", "", "", "k", "v", std::nullopt},
    {"RejectsBracketInSection", "", "A]", "k", "v", std::nullopt},
    {"RejectsEmptyKey", "", "A", "", "v", std::nullopt},
    {"RejectsEqualsInKey", "", "A", "k=x", "v", std::nullopt},
    {"RejectsCommentKey", "", "A", ";k", "v", std::nullopt},
    {"RejectsHeaderKey", "", "A", "[k", "v", std::nullopt},
    {"RejectsBlankEdgedKey", "", "A", " k", "v", std::nullopt},
    {"RejectsLineBreakInSection", "", "A\nk=v", "k", "v", std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SetProfileValueTest, ::testing::ValuesIn(kSetCases),
                         named_rows::RowName());

// A caller who needs blanks at the edges must add the quotes: the quoted form stored first reads
// back with its blanks, the bare one after it would read back as x.
TEST(SetProfileValueAsGivenTest, QuotesAndBlanksAreTheCallersBusiness)
{
    // The reader later trims and unquotes; the writer stores the bytes it gets.
    EXPECT_EQ(SetProfileValue("", "A", "k", "\" x \""), "[A]\r\nk=\" x \"\r\n");
    EXPECT_EQ(SetProfileValue("", "A", "k", " x "), "[A]\r\nk= x \r\n");
}

// Kept out of the table because its values are C strings, which would end at the NUL.
TEST(SetProfileValueNulTest, RejectsNul)
{
    // The explicit length keeps the bytes from the NUL on; without it the string would be just
    // "a", a valid value.
    EXPECT_EQ(SetProfileValue("", "A", "k", std::string("a\0b", 3)), std::nullopt);
    EXPECT_EQ(SetProfileValue("", std::string("A\0", 2), "k", "v"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Integers

struct IntCase
{
    const char *name;
    const char *value;
    int expected;
};

class ParseProfileIntTest : public ::testing::TestWithParam<IntCase>
{
};

// Reading stops at the first character that is no digit, so 12ab gives 12 and 0x10 gives 0. Text
// without digits also gives 0, so the result alone does not tell it from a real zero.
TEST_P(ParseProfileIntTest, ReadsLeadingDigits)
{
    EXPECT_EQ(ParseProfileInt(GetParam().value), GetParam().expected);
}

// Values out of range stop at the nearest limit and do not wrap: 2147483648, one above the
// largest, gives INT_MAX. The 26-digit rows exceed 64 bits too, so gathering the digits in a wider
// type without a check would not pass. The limits assume a 32-bit int.
const IntCase kIntCases[] = {
    {"Zero", "0", 0},
    {"One", "1", 1},
    {"Negative", "-1", -1},
    {"Plus", "+12", 12},
    {"TrailingText", "12ab", 12},
    {"NoDigits", "ab", 0},
    {"OnlySign", "-", 0},
    {"LeadingTab", "\t7", 7},
    {"HexIsNotRead", "0x10", 0},
    {"Largest", "2147483647", INT_MAX},
    {"Smallest", "-2147483648", INT_MIN},
    {"AboveRange", "2147483648", INT_MAX},
    {"FarAboveRange", "99999999999999999999999999", INT_MAX},
    {"BelowRange", "-99999999999999999999999999", INT_MIN},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseProfileIntTest, ::testing::ValuesIn(kIntCases),
                         named_rows::RowName());

} // namespace
