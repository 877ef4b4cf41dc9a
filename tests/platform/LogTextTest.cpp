// Texts for logs read line by line: no text from outside starts a line of
// its own or reaches a terminal as a control sequence; the rest reads as it
// was.
#include "platform/LogText.h"

#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

namespace {

using named_rows::PrintTo;
using platform::LogCharset;

struct EscapeCase
{
    const char *name;
    // A std::string rather than a C string, because the TabAndNul row holds a zero byte that would
    // otherwise end the text early; its explicit length of 5 counts that byte.
    std::string text;
    LogCharset charset;
    std::string escaped;
};

// Each escaped byte becomes \x and two uppercase hex digits, so the two-byte C1 character C2 9B
// yields two escapes. The charset decides bytes from 80 to 9F: a lone 9B is escaped under Utf8, 82
// inside the euro sign E2 82 AC stays, and AnsiCodePage keeps 80 and 84. Literals are split before
// "31m" because a hex escape would swallow those digits.
const EscapeCase kCases[] = {
    {"PlainText", "Pump 3 failed", LogCharset::Utf8, "Pump 3 failed"},
    {"LineFeed", "a\nQUORVEL: forged", LogCharset::Utf8, "a\\x0AQUORVEL: forged"},
    {"CarriageReturn", "a\rb", LogCharset::Utf8, "a\\x0Db"},
    {"EscapeSequence", "a\x1B[2Jb", LogCharset::Utf8, "a\\x1B[2Jb"},
    {"TabAndNul", std::string("a\tb\0c", 5), LogCharset::Utf8, "a\\x09b\\x00c"},
    {"Delete", "\x7F", LogCharset::Utf8, "\\x7F"},
    {"C1InUtf8",
     "a\xC2\x9B"
     "31mb",
     LogCharset::Utf8, "a\\xC2\\x9B31mb"},
    {"LoneC1Byte",
     "a\x9B"
     "31m",
     LogCharset::Utf8, "a\\x9B31m"},
    {"LettersOfUtf8Stay", "K\xC3\xBChler \xE2\x82\xAC \xF0\x9F\x94\xA5", LogCharset::Utf8,
     "K\xC3\xBChler \xE2\x82\xAC \xF0\x9F\x94\xA5"},
    {"EightBitLettersStay", "J\xF6rg \xE4", LogCharset::Utf8, "J\xF6rg \xE4"},
    {"AnsiCodePageKeepsItsSigns", "\x80 5 \x84", LogCharset::AnsiCodePage, "\x80 5 \x84"},
    {"AnsiCodePageStillEscapesC0", "a\r\nb\x1B", LogCharset::AnsiCodePage, "a\\x0D\\x0Ab\\x1B"},
};

class LogTextTest : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(LogTextTest, ControlCharactersAreWrittenOut)
{
    EXPECT_EQ(platform::EscapeControlCharacters(GetParam().text, GetParam().charset),
              GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(Rows, LogTextTest, ::testing::ValuesIn(kCases), named_rows::RowName());

TEST(LogTextLineTest, OnlyTheLineFeedThatEndsTheLineStays)
{
    // Only the last byte is exempt: the feed after "a" is escaped, the one after "b" stays.
    EXPECT_EQ(platform::EscapeControlCharactersInLine("FIX: Text=a\nb\n", LogCharset::Utf8),
              "FIX: Text=a\\x0Ab\n");
    // A piece without a final line feed gets none added.
    EXPECT_EQ(platform::EscapeControlCharactersInLine("piece", LogCharset::Utf8), "piece");
    EXPECT_EQ(platform::EscapeControlCharactersInLine("\n", LogCharset::Utf8), "\n");
}

} // namespace
