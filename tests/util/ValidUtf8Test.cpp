/*
 * Checks a conversion that turns bytes of mixed or unknown encoding into valid UTF-8. Well-formed
 * UTF-8 sequences stay as they are, and a byte that belongs to none is read as Windows-1252 and
 * encoded by itself, so one text may mix both. The text ends at its first null byte.
 */
#include "util/ValidUtf8.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct ValidUtf8Case
{
    const char *name;
    // A std::string can hold a null byte: the row EndsAtFirstNul passes 13 bytes by count, of
    // which the first 8 remain.
    std::string input;
    std::string expected;
};

// GoogleTest finds this function through the type of its argument and prints the row's name
// instead of its raw bytes.
void PrintTo(const ValidUtf8Case &row, std::ostream *out)
{
    *out << row.name;
}

class ValidUtf8Test : public ::testing::TestWithParam<ValidUtf8Case>
{
};

TEST_P(ValidUtf8Test, GivesValidUtf8)
{
    // In TruncatedSequenceAtEnd, E2 82 lacks its third byte, so each byte is converted alone: E2
    // becomes C3 A2, and 82 becomes E2 80 9A.
    EXPECT_EQ(ToValidUtf8(GetParam().input), GetParam().expected);
}

// clang-format off
const ValidUtf8Case kValidUtf8Cases[] = {
    {"Ascii", "[exit()]", "[exit()]"},
    {"Empty", "", ""},
    {"Utf8UmlautsKept", "K\xC3\xBChler l\xC3\xA4uft", "K\xC3\xBChler l\xC3\xA4uft"},
    {"Utf8FourByteKept", "\xF0\x9F\x94\xA5", "\xF0\x9F\x94\xA5"},
    {"Cp1252Umlauts", "K\xFChler l\xE4uft \xDF", "K\xC3\xBChler l\xC3\xA4uft \xC3\x9F"},
    {"Cp1252Euro", "\x80 5", "\xE2\x82\xAC 5"},
    {"Cp1252Quotes", "\x84ja\x93", "\xE2\x80\x9Eja\xE2\x80\x9C"},
    {"Cp1252UnassignedIsC1Control", "\x81", "\xC2\x81"},
    {"Cp1252YDiaeresis", "\xFF", "\xC3\xBF"},
    {"MixedUtf8AndCp1252", "Gr\xC3\xB6\xDF" "e", "Gr\xC3\xB6\xC3\x9F" "e"},
    {"LoneContinuationByte", "a\x9F" "b", "a\xC5\xB8" "b"},
    {"OverlongSlashIsNotUtf8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
    {"OverlongThreeByte", "\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
    {"SurrogateIsNotUtf8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    {"AboveUnicodeIsNotUtf8", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
    {"TruncatedSequenceAtEnd", "x\xE2\x82", "x\xC3\xA2\xE2\x80\x9A"},
    {"EndsAtFirstNul", std::string("[exit()]\0tail", 13), "[exit()]"},
    {"ControlCharactersKept", "a\tb\nc", "a\tb\nc"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Texts, ValidUtf8Test, ::testing::ValuesIn(kValidUtf8Cases),
                         named_rows::RowName());

} // namespace
