// The version blocks of ELF files, as the version list reads them on Linux.
#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixAccess.h"
#include "platform/VersionInfo.h"
#include "sim/ifix/VersionBlock.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>

#include <fstream>

namespace fs = std::filesystem;
using fixsim::VersionDescription;
using fixsim::VersionNode;

namespace {

// Feeds hand-made version blocks to GetFileVersionString and checks the text it returns. A
// description is turned into a tree and the tree into bytes; some rows change the tree or the
// bytes on the way to make malformed blocks. The test writes the row's block into an ELF file
// under the test directory and reads one key back. Missing keys, broken lengths and files that are
// no libraries must give an empty string.
std::vector<unsigned char> Block(const VersionDescription &description)
{
    return fixsim::SerializeVersionTree(fixsim::MakeVersionTree(description));
}

// The good block that the rows start from. The table name is the translation's two words in
// hexadecimal, language then code page: 0x0409 and 0x04E4 give 040904E4. FileVersion stands second
// in the table, and the row with the unterminated text relies on that place.
VersionDescription Usual(const std::string &fileVersion)
{
    VersionDescription d;
    d.translations = {{0x0409, 0x04E4}};
    d.tables = {{"040904E4", {{"CompanyName", "Node maker"}, {"FileVersion", fileVersion}}}};
    return d;
}

struct VersionCase
{
    const char *name;
    std::optional<std::vector<unsigned char>> block; // nullopt: ELF file without a block
    std::string key;
    std::string expected;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const VersionCase &row, std::ostream *out) { *out << row.name; }

std::vector<VersionCase> VersionCases()
{
    std::vector<VersionCase> cases;
    cases.push_back({"FirstTranslation", Block(Usual("7.1.0.5")), "FileVersion", "7.1.0.5"});
    cases.push_back({"OtherKey", Block(Usual("7.1.0.5")), "CompanyName", "Node maker"});
    cases.push_back({"KeysIgnoreCase", Block(Usual("7.1.0.5")), "fileversion", "7.1.0.5"});
    cases.push_back({"MissingKey", Block(Usual("7.1.0.5")), "ProductName", ""});
    cases.push_back({"NoBlock", std::nullopt, "FileVersion", ""});

    VersionDescription german = Usual("7.1.0.5");
    german.translations = {{0x0407, 0x04B0}, {0x0409, 0x04E4}};
    german.tables = {{"040704B0", {{"FileVersion", "8.0 de"}}},
                     {"040904E4", {{"FileVersion", "8.0 en"}}}};
    cases.push_back({"OnlyTheFirstTranslationIsAsked", Block(german), "FileVersion", "8.0 de"});

    VersionDescription fallback = Usual("9.9.9.9");
    // No table is called 040704B0, so the lookup falls back to 040904E4.
    fallback.translations = {{0x0407, 0x04B0}};
    cases.push_back({"FallbackTo040904E4", Block(fallback), "FileVersion", "9.9.9.9"});

    VersionDescription neither = Usual("1.0");
    neither.translations = {{0x0407, 0x04B0}};
    // The one table, 040C04E4, matches neither the translation, 040704B0, nor the fallback,
    // 040904E4.
    neither.tables = {{"040C04E4", {{"FileVersion", "fr"}}}};
    cases.push_back({"NeitherTable", Block(neither), "FileVersion", ""});

    VersionDescription noTranslation = Usual("1.0");
    // The 040904E4 table is still there, but without a translation the fallback is not tried
    // either.
    noTranslation.translations.clear();
    cases.push_back({"EmptyTranslation", Block(noTranslation), "FileVersion", ""});

    // The result holds at most 199 characters: 250 are cut, and the 199 of the next row pass
    // whole.
    cases.push_back({"CutTo199", Block(Usual(std::string(250, 'v'))), "FileVersion",
                     std::string(199, 'v')});
    cases.push_back({"ExactlyTheRoom", Block(Usual(std::string(199, 'w'))), "FileVersion",
                     std::string(199, 'w')});

    // A translation value shorter than one entry is no translation.
    VersionNode shortTranslation = fixsim::MakeVersionTree(Usual("1.2"));
    // One entry takes four bytes, two 16-bit words; these two bytes hold the language alone.
    shortTranslation.children[1].children[0].value = {0x09, 0x04};
    cases.push_back({"ShortTranslation", fixsim::SerializeVersionTree(shortTranslation),
                     "FileVersion", ""});

    // A text whose NUL is missing ends with its value.
    VersionNode unterminated = fixsim::MakeVersionTree(Usual("1.2"));
    // This path leads to the first table's second string, FileVersion.
    unterminated.children[0].children[0].children[1].value = {'3', '.', '4'};
    cases.push_back({"UnterminatedText", fixsim::SerializeVersionTree(unterminated),
                     "FileVersion", "3.4"});

    // Lengths that point outside the block give nothing and read nothing outside it.
    std::vector<unsigned char> tooLong = Block(Usual("1.2"));
    // The first two bytes are the root's length, which now claims 65535 bytes.
    tooLong[0] = 0xFF;
    tooLong[1] = 0xFF;
    cases.push_back({"RootLongerThanTheBlock", tooLong, "FileVersion", ""});
    std::vector<unsigned char> truncated = Block(Usual("1.2"));
    truncated.resize(truncated.size() / 2);
    cases.push_back({"TruncatedBlock", truncated, "FileVersion", ""});
    // These two bytes are a length field and nothing more, so not even the root's header is
    // complete.
    cases.push_back({"TinyBlock", std::vector<unsigned char> {1, 0}, "FileVersion", ""});
    return cases;
}

class VersionStringTest : public FixNodeTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(VersionStringTest, ReadsTheValue)
{
    const fs::path file = TestRoot() / "LIB.DLL";
    WriteElfFile(file, GetParam().block);
    EXPECT_EQ(GetFileVersionString(file.string(), GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, VersionStringTest, ::testing::ValuesIn(VersionCases()),
                         named_rows::RowName());

TEST_F(FixNodeTest, VersionStringOfFilesThatAreNoLibraries)
{
    const fs::path text = TestRoot() / "TEXT.DLL";
    std::ofstream(text) << "not an ELF file";
    EXPECT_EQ(GetFileVersionString(text.string(), "FileVersion"), "");
    EXPECT_EQ(GetFileVersionString((TestRoot() / "MISSING.DLL").string(), "FileVersion"), "");
    EXPECT_EQ(GetFileVersionString(TestRoot().string(), "FileVersion"), "");
    EXPECT_EQ(GetFileVersionString("", "FileVersion"), "");
    const fs::path file = TestRoot() / "LIB.DLL";
    // This file has a good block, so the empty result below comes from the empty key.
    WriteElfFile(file, Block(Usual("1.0")));
    EXPECT_EQ(GetFileVersionString(file.string(), ""), "");
}

} // namespace
