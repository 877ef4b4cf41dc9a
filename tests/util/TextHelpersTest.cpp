/*
 * Fixes the results of small helpers for delimited fields, formatting, system error texts,
 * numbers, files and pointers. Field picking, number parsing and directory attributes run from
 * tables of rows; the other tests state their calls directly. The file tests work on real entries
 * in a temporary directory, which a fixture fills before most of them and to which some add more.
 * Resource texts, directory attributes and links are treated differently on Windows and Linux.
 */
#include "util/TextHelpers.h"

#include "resources/ResourceIds.h"
#include "tests/support/NamedRows.h"
#include "tests/support/TempDirectory.h"
#include "util/FileHelpers.h"
#include "util/PointerChecks.h"
#include "util/SystemErrorText.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cctype>
#include <climits>
#include <filesystem>

namespace {

// ---------------------------------------------------------------------------
// GetDelimitedField

struct FieldCase
{
    const char *name;
    const char *text;
    // Counted from 1; zero and negative numbers give an empty text.
    int field;
    char separator;
    // True lets double quotes protect a separator and drops a quote at either end of the field.
    bool quotes;
    const char *expected;
};

class DelimitedFieldTest : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(DelimitedFieldTest, PicksTheField)
{
    const FieldCase &c = GetParam();
    EXPECT_EQ(GetDelimitedField(c.text, c.field, c.separator, c.quotes), c.expected);
}

// Quotes protect separators wherever they stand but are dropped only at the ends of a field: the
// first field of a"|"b|c is a"|"b. A quote at one end goes even without a partner, and an unclosed
// one runs to the end of the text, leaving no second field. A comma falls back to the semicolon
// only if the text has no comma: field 2 of a;b is b, that of a,b;c is b;c. A missing field and an
// empty one both give an empty text.
const FieldCase kFieldCases[] = {
    {"First", "a|b|c", 1, '|', true, "a"},
    {"Second", "a|b|c", 2, '|', true, "b"},
    {"Last", "a|b|c", 3, '|', true, "c"},
    {"PastTheEnd", "a|b|c", 4, '|', true, ""},
    {"FieldZero", "a|b|c", 0, '|', true, ""},
    {"NegativeField", "a|b|c", -1, '|', true, ""},
    {"EmptyMiddle", "a||c", 2, '|', true, ""},
    {"EmptyAfterTrailingSeparator", "a|", 2, '|', true, ""},
    {"EmptyText", "", 1, '|', true, ""},
    {"NoSeparatorWholeText", "abc", 1, '|', true, "abc"},
    {"NoSeparatorSecondField", "abc", 2, '|', true, ""},
    {"LeadingSeparator", "|b", 1, '|', true, ""},
    {"QuotedSeparatorKept", "\"x|y\"|z", 1, '|', true, "x|y"},
    {"AfterQuotedField", "\"x|y\"|z", 2, '|', true, "z"},
    {"QuotesOffFirst", "\"x|y\"|z", 1, '|', false, "\"x"},
    {"QuotesOffSecond", "\"x|y\"|z", 2, '|', false, "y\""},
    {"QuotesOffThird", "\"x|y\"|z", 3, '|', false, "z"},
    {"UnclosedQuoteSwallowsRest", "\"x|y", 1, '|', true, "x|y"},
    {"UnclosedQuoteNoSecond", "\"x|y", 2, '|', true, ""},
    {"SingleQuoteCharacter", "\"", 1, '|', true, ""},
    {"TwoQuoteCharacters", "\"\"", 1, '|', true, ""},
    {"LeadingQuoteOnly", "\"ab", 1, '|', true, "ab"},
    {"TrailingQuoteOnly", "ab\"", 1, '|', true, "ab"},
    {"InnerQuoteStays", "a\"b", 1, '|', true, "a\"b"},
    {"QuoteInMiddleOfField", "a\"|\"b|c", 1, '|', true, "a\"|\"b"},
    {"QuotedEmptyThenField", "\"\"|b", 2, '|', true, "b"},
    {"CommaFallsBackToSemicolon", "a;b", 2, ',', true, "b"},
    {"CommaPresentNoFallback", "a,b;c", 2, ',', true, "b;c"},
    {"OtherSeparatorNoFallback", "a;b", 2, '|', true, ""},
    {"CallIdNode", "NODE1|TAG.F_CV", 1, '|', true, "NODE1"},
    {"CallIdTag", "NODE1|TAG.F_CV", 2, '|', true, "TAG.F_CV"},
    {"Utf8Bytes", "Grüße|Öl", 2, '|', true, "Öl"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DelimitedFieldTest, ::testing::ValuesIn(kFieldCases),
                         named_rows::RowName());

// ---------------------------------------------------------------------------
// Formatting

TEST(FormatTest, FormatsLikePrintf)
{
    // The suffix UL makes the argument the unsigned long that %lX reads; a plain unsigned int
    // would be the wrong type.
    EXPECT_EQ(FormatString("%s=%d (0x%08lX)", "n", -5, 0x80040154UL), "n=-5 (0x80040154)");
    EXPECT_EQ(FormatString("%s", ""), "");
}

TEST(FormatTest, OutputBeyondTheBufferIsKeptWhole)
{
    // The result has 10002 characters, and the closing bracket shows that its end is not lost.
    const std::string longText(10000, 'x');
    const std::string result = FormatString("[%s]", longText.c_str());
    EXPECT_EQ(result, "[" + longText + "]");

    // With its terminating null this text takes 4097 bytes, so a buffer of 4096 would lose the
    // last character.
    const std::string exact(4096, 'y');
    EXPECT_EQ(FormatString("%s", exact.c_str()), exact);
}

TEST(FormatTest, FormatStringToReturnsTheCount)
{
    // The old text shows that the target is replaced, not appended to. The count leaves out the
    // terminating null: "42-ab" gives 5.
    std::string target = "old";
    EXPECT_EQ(FormatStringTo(target, "%d-%s", 42, "ab"), 5);
    EXPECT_EQ(target, "42-ab");

    const std::string longText(5000, 'z');
    EXPECT_EQ(FormatStringTo(target, "%s", longText.c_str()), 5000);
    EXPECT_EQ(target, longText);
}

TEST(FormatTest, ResourceStringIsTheFormat)
{
    // The stored text is itself the printf format, so the arguments passed must match its
    // placeholders in number and type.
    EXPECT_EQ(FormatResourceString(IDS_START_COUNTDOWN, 5), "Start in 5 Sekunde(n)");
    EXPECT_EQ(FormatResourceString(IDS_SERVER_NOT_FOUND), "Norvicaster nicht gefunden");
}

// The table holds UTF-8; a text comes out in the process character set, the
// ANSI code page on Windows (Windows-1252 in the test prefix), as every text
// the window shows.
TEST(FormatTest, ResourceStringIsInTheProcessCharacterSet)
{
#ifdef _WIN32
    // The literal is broken after the escape because the "b" and "e" of "ber" are hex digits and
    // would be read as part of it.
    EXPECT_EQ(FormatResourceString(IDS_ABOUTBOX),
              "&Info \xFC"
              "ber Quorvel...");
#else
    EXPECT_EQ(FormatResourceString(IDS_ABOUTBOX),
              "&Info \xC3\xBC"
              "ber Quorvel...");
#endif
}

TEST(FormatTest, UnknownResourceStringGivesEmptyText)
{
    // An argument passed along with an id that has no text changes nothing.
    EXPECT_EQ(FormatResourceString(9999, 1), "");
    EXPECT_EQ(FormatResourceString(0), "");
}

// ---------------------------------------------------------------------------
// GetSystemErrorText

TEST(SystemErrorTextTest, KnownCodeHasTrimmedText)
{
    const std::string text = GetSystemErrorText(0x80040154);
    EXPECT_EQ(text, "Klasse nicht registriert");
    for (std::uint32_t code : {0x80004005u, 0x80010108u, 0x80004002u, 0x800401F0u, 0x80080005u, 0x80070005u}) {
        const std::string t = GetSystemErrorText(code);
        // This must stop the test, since front() and back() are undefined on an empty string.
        ASSERT_FALSE(t.empty()) << std::hex << code;
        // Without the cast a byte above 0x7F, such as one of an umlaut, could reach isspace as a
        // negative number, which is undefined.
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(t.front()))) << std::hex << code;
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(t.back()))) << std::hex << code;
    }
}

TEST(SystemErrorTextTest, UnknownCodeGivesEmptyText)
{
    EXPECT_EQ(GetSystemErrorText(0x8badf00d), "");
    // This gives 0x8007FFFF, the HRESULT form of the Win32 code 65535: the form alone does not
    // bring a text.
    EXPECT_EQ(GetSystemErrorText(0x80070000 | 0xFFFF), "");
    EXPECT_EQ(GetSystemErrorText(123456), "");
}

// ---------------------------------------------------------------------------
// ParseLong

struct ParseCase
{
    const char *name;
    const char *text;
    // Base 0 goes by the prefix: 0x means hexadecimal, a leading 0 octal, anything else decimal.
    int base;
    std::int32_t expected;
};

class ParseLongTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseLongTest, ParsesLikeA32BitStrtol)
{
    const ParseCase &c = GetParam();
    EXPECT_EQ(ParseLong(c.text, c.base), c.expected);
}

// Parsing stops at the first character that is no digit of the base: "0789" is octal, ends before
// the 8 and gives 7. Values out of range clamp to the 32-bit limits even where long has 64 bits:
// "4294967296" is 2 to the power of 32, which a plain cast would turn into 0, and "0xFFFFFFFF"
// gives INT32_MAX, not -1. Text without digits and an invalid base both give 0, so a caller cannot
// tell them from a real zero.
const ParseCase kParseCases[] = {
    {"Hexadecimal", "0x1F", 0, 31},
    {"UpperCaseHexPrefix", "0X1f", 0, 31},
    {"Octal", "010", 0, 8},
    {"StopsAtLetters", "12abc", 0, 12},
    {"Negative", "-5", 0, -5},
    {"Empty", "", 0, 0},
    {"NoDigits", "abc", 0, 0},
    {"LeadingWhiteSpaceAndPlus", " \t+7", 0, 7},
    {"DecimalBase", "010", 10, 10},
    {"HexBaseWithoutPrefix", "ff", 16, 255},
    {"OctalStopsAtEight", "0789", 0, 7},
    {"Largest", "2147483647", 0, INT32_MAX},
    {"Smallest", "-2147483648", 0, INT32_MIN},
    {"AboveRangeClamps", "2147483648", 0, INT32_MAX},
    {"BelowRangeClamps", "-2147483649", 0, INT32_MIN},
    {"TwoToThe32DoesNotWrap", "4294967296", 0, INT32_MAX},
    {"HexAllOnesClamps", "0xFFFFFFFF", 0, INT32_MAX},
    {"HugeClamps", "99999999999999999999999", 0, INT32_MAX},
    {"HugeNegativeClamps", "-99999999999999999999999", 0, INT32_MIN},
    {"InvalidBase", "12", 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseLongTest, ::testing::ValuesIn(kParseCases),
                         named_rows::RowName());

// ---------------------------------------------------------------------------
// FileExists

class FileExistsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without a directory to work
        // in.
        ASSERT_FALSE(m_dir.Path().empty());
        TempDirectory::WriteFile(m_dir.File("EDA.DLL"), "x");
        TempDirectory::WriteFile(m_dir.File("x[1].dll"), "x");
        // One directory without a dot and one with, so that "pl*" and "*.dir" each match a
        // directory and nothing else.
        std::filesystem::create_directory(m_dir.File("plain"));
        std::filesystem::create_directory(m_dir.File("sub.dir"));
    }

    // GoogleTest makes a new fixture object for each test, so entries that one test adds do not
    // show up in another.
    TempDirectory m_dir;
};

TEST_F(FileExistsTest, FindsFilesNotDirectories)
{
    EXPECT_TRUE(FileExists(m_dir.File("EDA.DLL")));
    EXPECT_FALSE(FileExists(m_dir.File("VDBA.DLL")));
    EXPECT_FALSE(FileExists(m_dir.File("plain")));
    EXPECT_FALSE(FileExists(m_dir.File("missing/EDA.DLL")));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(m_dir.Path() + "/"));
}

TEST_F(FileExistsTest, Wildcards)
{
    EXPECT_TRUE(FileExists(m_dir.File("*.DLL")));
    EXPECT_TRUE(FileExists(m_dir.File("E?A.*")));
    EXPECT_FALSE(FileExists(m_dir.File("*.exe")));
    // Only a directory matches.
    EXPECT_FALSE(FileExists(m_dir.File("pl*")));
    EXPECT_FALSE(FileExists(m_dir.File("*.dir")));
}

TEST_F(FileExistsTest, BracketsAreNotWildcards)
{
    // This finds x[1].dll from SetUp, which works only if the brackets stand for themselves.
    EXPECT_TRUE(FileExists(m_dir.File("x[1].*")));
    // Read as a set of characters, both "x[1].txt" and "x[12].*" would match this file, so the two
    // checks below would fail.
    TempDirectory::WriteFile(m_dir.File("x1.txt"), "x");
    EXPECT_FALSE(FileExists(m_dir.File("x[1].txt")));
    EXPECT_FALSE(FileExists(m_dir.File("x[12].*")));
}

#ifdef _WIN32
// A directory counts as missing only while its attributes are exactly the
// directory attribute; any further one makes it count as found.
struct DirectoryAttributesRow
{
    const char *name;
    // Set in addition to the directory attribute; 0 leaves the directory as it was created.
    DWORD extra;
    bool found;
};

const DirectoryAttributesRow kDirectoryAttributes[] = {
    {"Plain", 0, false},
    {"ReadOnly", FILE_ATTRIBUTE_READONLY, true},
    {"Hidden", FILE_ATTRIBUTE_HIDDEN, true},
    {"Archive", FILE_ATTRIBUTE_ARCHIVE, true},
};

class DirectoryAttributesTest : public ::testing::TestWithParam<DirectoryAttributesRow>
{
};

TEST_P(DirectoryAttributesTest, OnlyAPlainDirectoryIsMissing)
{
    const DirectoryAttributesRow &row = GetParam();
    TempDirectory dir;
    const std::string library = dir.File("EDA.DLL");
    ASSERT_TRUE(CreateDirectoryA(library.c_str(), nullptr));
    if (row.extra != 0) {
        ASSERT_TRUE(SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_DIRECTORY | row.extra));
    }
    // The attributes are read back because a file system may accept the call and still not keep
    // the bit; the row would then test a plain directory.
    const DWORD attributes = GetFileAttributesA(library.c_str());
    if (row.extra != 0 && (attributes & row.extra) == 0) {
        GTEST_SKIP() << "the file system keeps no attribute " << row.extra << " on a directory";
    }
    // The exact name and the pattern must lead to the same answer.
    EXPECT_EQ(FileExists(library), row.found);
    EXPECT_EQ(FileExists(dir.File("*.DLL")), row.found);
    // Takes the extra attribute off again, since Windows refuses to remove a directory that is
    // marked read-only.
    SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_DIRECTORY);
}

INSTANTIATE_TEST_SUITE_P(Rows, DirectoryAttributesTest, ::testing::ValuesIn(kDirectoryAttributes),
                         named_rows::RowName());
#endif

TEST_F(FileExistsTest, FirstMatchByNameDecides)
{
    // Matches are taken in the order of their names and only the first one counts. With the
    // directory a.lib and the file b.lib the answer is false, although a file matches too; 0.lib
    // sorts before both and turns it to true.
    std::filesystem::create_directory(m_dir.File("a.lib"));
    TempDirectory::WriteFile(m_dir.File("b.lib"), "x");
    EXPECT_FALSE(FileExists(m_dir.File("*.lib")));
    TempDirectory::WriteFile(m_dir.File("0.lib"), "x");
    EXPECT_TRUE(FileExists(m_dir.File("*.lib")));
}

TEST_F(FileExistsTest, DanglingLinkIsAnEntry)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    // The target is never created, so a check that follows links would report the entry as
    // missing.
    std::filesystem::create_symlink(m_dir.File("nowhere"), m_dir.File("link.dll"));
    EXPECT_TRUE(FileExists(m_dir.File("link.dll")));
}

// ---------------------------------------------------------------------------
// IsValidPointer

TEST(ValidPointerTest, NullAndWrappingRangesAreRejected)
{
    int value = 0;
    EXPECT_TRUE(IsValidPointer(&value, sizeof value, false));
    EXPECT_TRUE(IsValidPointer(&value, sizeof value, true));
    EXPECT_FALSE(IsValidPointer(nullptr, 4, false));
    // Null is refused even for a range of no bytes.
    EXPECT_FALSE(IsValidPointer(nullptr, 0, true));
    // The address plus SIZE_MAX passes the end of the address space and wraps round to just below
    // the start.
    EXPECT_FALSE(IsValidPointer(&value, SIZE_MAX, false));
}

} // namespace
