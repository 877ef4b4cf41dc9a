// Profile files that this program did not write: files saved on Windows or
// edited by hand, made byte by byte. They read, and take a write, as the
// Windows profile functions handle them.
#include "platform/PrivateProfile.h"
#include "platform/ProfileText.h"
#include "tests/support/NamedRows.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

namespace {

using platform::FindProfileValue;
using platform::SetProfileValue;

struct ForeignReadCase
{
    const char *name;
    std::string contents;
    const char *section;
    const char *key;
    // No value means that the key is not found, which differs from a key with an empty value.
    std::optional<std::string> expected;
};

// Lets gtest print a failing row by its name instead of dumping the raw bytes of the struct.
void PrintTo(const ForeignReadCase &c, std::ostream *out) { *out << c.name; }

class ForeignReadTest : public ::testing::TestWithParam<ForeignReadCase> {};

TEST_P(ForeignReadTest, ReadsAsWindowsDoes)
{
    const ForeignReadCase &c = GetParam();
    EXPECT_EQ(FindProfileValue(c.contents, c.section, c.key), c.expected);
}

// A text as the program holds it: UTF-8 on Linux, the ANSI code page on
// Windows (Windows-1252 in the test prefix), where a UTF-16 profile reads as
// GetPrivateProfileStringA gives it.
std::string ProcessText(const char *utf8, const char *windows1252)
{
#ifdef _WIN32
    static_cast<void>(utf8);
    return windows1252;
#else
    static_cast<void>(windows1252);
    return utf8;
#endif
}

// Puts the byte order mark FF FE first and then each unit with its low byte first, whatever the
// machine's own order. Each call adds the mark, so a piece meant for the middle of a file needs
// substr(2).
std::string Utf16(const std::u16string &text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A line "[S" opens no section, so the k=v after it still belongs to [T] if that came before, and
// to none otherwise. A line "k" without '=' ends the search for that key, which is why a later k=v
// is not found. The surrogate pair is one character in two units, and the code page has neither,
// hence two question marks on Windows.
const ForeignReadCase kForeignReads[] = {
    {"LoneCarriageReturns", "[S]\rk=v\r", "S", "k", "v"},
    {"CarriageReturnBeforeCrLf", "[S]\r\nk=v\r\r\n", "S", "k", "v"},
    {"LoneCarriageReturnEndsTheSection", "[S]\rk=v\r[T]\rk=w\r", "T", "k", "w"},
    {"TabsAroundQueueName", "[FIX]\r\nQueueName=\tAlarmUserQueue2\t\r\n", "FIX", "QueueName",
     "AlarmUserQueue2"},
    {"VerticalTabAndFormFeedAround", "[S]\r\nk=\v\fv\f\v\r\n", "S", "k", "v"},
    {"TabsBeforeQuotes", "[S]\r\nk=\t\" v \"\t\r\n", "S", "k", " v "},
    {"TabsAroundKey", "[S]\r\n\tk\t=v\r\n", "S", "k", "v"},
    {"HeaderWithoutBracket", "[S\r\nk=v\r\n", "S", "k", std::nullopt},
    {"HeaderWithoutBracketKeepsTheSectionBefore", "[T]\r\n[S\r\nk=v\r\n", "T", "k", "v"},
    {"KeyWithoutEqualsReadsAsMissing", "[S]\r\nk\r\n", "S", "k", std::nullopt},
    {"KeyWithoutEqualsHidesALaterOne", "[S]\r\nk\r\nk=v\r\n", "S", "k", std::nullopt},
    {"Utf16", Utf16(u"[FIX]\r\nQueueName=AlarmUserQueue2\r\n"), "FIX", "QueueName",
     "AlarmUserQueue2"},
    {"Utf16Umlaut", Utf16(u"[Messages]\r\nTxtComming=K\u00e4lte \u20ac\r\n"), "Messages",
     "TxtComming", ProcessText("K\xC3\xA4lte \xE2\x82\xAC", "K\xE4lte \x80")},
    {"Utf16ConditionText", Utf16(u"[Filter]\r\nConditionText=St\u00f6rung\r\n"), "Filter",
     "ConditionText", ProcessText("St\xC3\xB6rung", "St\xF6rung")},
    {"Utf16SurrogatePair", Utf16(u"[S]\r\nk=\U0001F514\r\n"), "S", "k",
     ProcessText("\xF0\x9F\x94\x94", "??")},
};

INSTANTIATE_TEST_SUITE_P(Files, ForeignReadTest, ::testing::ValuesIn(kForeignReads),
                         named_rows::RowName());

struct ForeignWriteCase
{
    const char *name;
    std::string contents;
    const char *section;
    const char *key;
    std::string value;
    // The whole file after the write, so a change to any other line shows as well.
    std::string expected;
};

void PrintTo(const ForeignWriteCase &c, std::ostream *out) { *out << c.name; }

class ForeignWriteTest : public ::testing::TestWithParam<ForeignWriteCase> {};

// Reading the value back guards against a write that lands where the reader does not look, such as
// behind an earlier line with the same key.
TEST_P(ForeignWriteTest, WritesWhereWindowsReads)
{
    const ForeignWriteCase &c = GetParam();
    const std::optional<std::string> written = SetProfileValue(c.contents, c.section, c.key, c.value);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, c.expected);
    EXPECT_EQ(FindProfileValue(*written, c.section, c.key), c.value);
}

// A written line ends in CR LF while its neighbours keep their own ends. In "k=v\r\r\n" the first
// CR ends the line and the CR LF is an empty line, which stays after the replacement. A new key
// goes to the end of its section, before "[T]". The last row holds characters that Windows-1252
// lacks, so passing the whole file through the code page and back would lose them.
const ForeignWriteCase kForeignWrites[] = {
    {"LoneCarriageReturnLineReplaced", "[S]\rk=v\r", "S", "k", "w", "[S]\rk=w\r\n"},
    {"LoneCarriageReturnsNewKey", "[S]\rj=1\r[T]\r", "S", "k", "v", "[S]\rj=1\rk=v\r\n[T]\r"},
    {"CarriageReturnBeforeCrLfReplaced", "[S]\r\nk=v\r\r\nj=1\r\n", "S", "k", "w",
     "[S]\r\nk=w\r\n\r\nj=1\r\n"},
    {"KeyWithoutEqualsReplaced", "[S]\r\nk\r\nj=1\r\n", "S", "k", "v", "[S]\r\nk=v\r\nj=1\r\n"},
    {"HeaderWithoutBracketIsNoSection", "[S\r\n", "S", "k", "v", "[S\r\n[S]\r\nk=v\r\n"},
    {"TabbedValueReplaced", "[FIX]\r\nQueueName=\tQ\t\r\n", "FIX", "QueueName", "AlarmUserQueue1",
     "[FIX]\r\nQueueName=AlarmUserQueue1\r\n"},
    {"Utf16Replace", Utf16(u"[FIX]\r\nQueueName=Q1\r\n"), "FIX", "QueueName", "AlarmUserQueue2",
     Utf16(u"[FIX]\r\nQueueName=AlarmUserQueue2\r\n")},
    {"Utf16NewSection", Utf16(u"[FIX]\r\nQueueName=Q1\r\n"), "Messages", "TxtComming",
     ProcessText("K\xC3\xA4lte", "K\xE4lte"),
     Utf16(u"[FIX]\r\nQueueName=Q1\r\n[Messages]\r\nTxtComming=K\u00e4lte\r\n")},
    {"Utf16KeepsWhatTheCodePageLacks", Utf16(u"[S]\r\nk=\u20ac\r\nj=\u0416\U0001F514\r\n"), "S",
     "k", ProcessText("\xC3\x84", "\xC4"), Utf16(u"[S]\r\nk=\u00c4\r\nj=\u0416\U0001F514\r\n")},
};

INSTANTIATE_TEST_SUITE_P(Files, ForeignWriteTest, ::testing::ValuesIn(kForeignWrites),
                         named_rows::RowName());

// Goes through the file functions instead of the text functions, with two writes in a row, so the
// second has to cope with what the first one stored.
TEST(ForeignProfileFile, Utf16FileStaysUtf16AndKeepsItsOtherKeys)
{
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    TempDirectory::WriteFile(path, Utf16(u"[Messages]\r\nTxtComming=K\u00e4lte\r\nAddNode=1\r\n"));

    char buffer[64] = {};
    // The count returned is in bytes of the program's encoding, not in UTF-16 units: six for this
    // word in UTF-8, five in Windows-1252.
    const std::string kaelte = ProcessText("K\xC3\xA4lte", "K\xE4lte");
    EXPECT_EQ(platform::PrivateProfileReadString("Messages", "TxtComming", "", buffer,
                                                 sizeof buffer, path),
              kaelte.size());
    EXPECT_EQ(std::string(buffer), kaelte);
    EXPECT_EQ(platform::PrivateProfileReadInt("Messages", "AddNode", 0, path), 1);

    ASSERT_TRUE(platform::PrivateProfileWriteString("Messages", "AddTag", "1", path));
    // Windows-1252 bytes of a node text are stored as the characters they show.
    ASSERT_TRUE(platform::PrivateProfileWriteString("Messages", "TxtGoing", "G\xE4ht", path));
    // Comparing all the bytes also shows that there is still a single mark at the start and that
    // the new keys follow in the order they were written.
    EXPECT_EQ(TempDirectory::ReadFile(path),
              Utf16(u"[Messages]\r\nTxtComming=K\u00e4lte\r\nAddNode=1\r\nAddTag=1\r\nTxtGoing=G\u00e4ht\r\n"));
}

// A lead surrogate without its partner is no valid character, so decoding the file and encoding it
// again could replace it. The write must leave those two bytes alone and just add its line at the
// end of the section.
TEST(ForeignProfileFile, UnpairedSurrogateIsWrittenBackAsItWas)
{
    const std::string contents = Utf16(u"[S]\r\nx=") + std::string("\x00\xD8", 2) + Utf16(u"\r\n").substr(2);
    const std::optional<std::string> written = SetProfileValue(contents, "S", "k", "v");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, contents + Utf16(u"k=v\r\n").substr(2));
}

} // namespace
