// The version list of the node libraries: version blocks read from the
// library files, file dates, and the list beside the program.
#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixAccess.h"
#include "platform/VersionInfo.h"
#include "sim/ifix/VersionBlock.h"

#include <gmock/gmock.h>

#include <fstream>

namespace fs = std::filesystem;
using fixsim::VersionDescription;
using fixsim::VersionNode;

namespace {

std::vector<unsigned char> Block(const VersionDescription &description)
{
    return fixsim::SerializeVersionTree(fixsim::MakeVersionTree(description));
}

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
    fallback.translations = {{0x0407, 0x04B0}};
    cases.push_back({"FallbackTo040904E4", Block(fallback), "FileVersion", "9.9.9.9"});

    VersionDescription neither = Usual("1.0");
    neither.translations = {{0x0407, 0x04B0}};
    neither.tables = {{"040C04E4", {{"FileVersion", "fr"}}}};
    cases.push_back({"NeitherTable", Block(neither), "FileVersion", ""});

    VersionDescription noTranslation = Usual("1.0");
    noTranslation.translations.clear();
    cases.push_back({"EmptyTranslation", Block(noTranslation), "FileVersion", ""});

    cases.push_back({"CutTo199", Block(Usual(std::string(250, 'v'))), "FileVersion",
                     std::string(199, 'v')});
    cases.push_back({"ExactlyTheRoom", Block(Usual(std::string(199, 'w'))), "FileVersion",
                     std::string(199, 'w')});

    // A translation value shorter than one entry is no translation.
    VersionNode shortTranslation = fixsim::MakeVersionTree(Usual("1.2"));
    shortTranslation.children[1].children[0].value = {0x09, 0x04};
    cases.push_back({"ShortTranslation", fixsim::SerializeVersionTree(shortTranslation),
                     "FileVersion", ""});

    // A text whose NUL is missing ends with its value.
    VersionNode unterminated = fixsim::MakeVersionTree(Usual("1.2"));
    unterminated.children[0].children[0].children[1].value = {'3', '.', '4'};
    cases.push_back({"UnterminatedText", fixsim::SerializeVersionTree(unterminated),
                     "FileVersion", "3.4"});

    // Lengths that point outside the block give nothing and read nothing outside it.
    std::vector<unsigned char> tooLong = Block(Usual("1.2"));
    tooLong[0] = 0xFF;
    tooLong[1] = 0xFF;
    cases.push_back({"RootLongerThanTheBlock", tooLong, "FileVersion", ""});
    std::vector<unsigned char> truncated = Block(Usual("1.2"));
    truncated.resize(truncated.size() / 2);
    cases.push_back({"TruncatedBlock", truncated, "FileVersion", ""});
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
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FixNodeTest, VersionStringOfFilesThatAreNoLibraries)
{
    const fs::path text = TestRoot() / "TEXT.DLL";
    std::ofstream(text) << "not an ELF file";
    EXPECT_EQ(GetFileVersionString(text.string(), "FileVersion"), "");
    EXPECT_EQ(GetFileVersionString((TestRoot() / "MISSING.DLL").string(), "FileVersion"), "");
    EXPECT_EQ(GetFileVersionString(TestRoot().string(), "FileVersion"), "");
    EXPECT_EQ(GetFileVersionString("", "FileVersion"), "");
    const fs::path file = TestRoot() / "LIB.DLL";
    WriteElfFile(file, Block(Usual("1.0")));
    EXPECT_EQ(GetFileVersionString(file.string(), ""), "");
}

TEST_F(FixNodeTest, SimulatedLibrariesCarryTheirVersion)
{
    InstallLibraries(Flavour::Fix32, ProgramDir());
    EXPECT_EQ(GetFileVersionString((ProgramDir() / "EDA.DLL").string(), "FileVersion"),
              "7.0.0.12");
    EXPECT_EQ(GetFileVersionString((ProgramDir() / "NOHLIB.DLL").string(), "InternalName"),
              "NOHLIB.DLL");
}

struct DateCase
{
    const char *name;
    int year;
    int month;
    int day;
    const char *text;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const DateCase &row, std::ostream *out) { *out << row.name; }

class FileDateTest : public FixNodeTest, public ::testing::WithParamInterface<DateCase>
{
};

TEST_P(FileDateTest, ShowsTheLocalDate)
{
    const fs::path file = TestRoot() / "dated";
    std::ofstream(file) << "x";
    SetFileDate(file, GetParam().year, GetParam().month, GetParam().day);
    EXPECT_EQ(GetFileDateText(file.string()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Dates, FileDateTest,
                         ::testing::Values(DateCase {"May2012", 2012, 5, 8, "08-May-2012"},
                                           DateCase {"EndOf1999", 1999, 12, 31, "31-Dec-1999"},
                                           DateCase {"January", 2024, 1, 1, "01-Jan-2024"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FixNodeTest, FileDateOfAMissingFileIsEmpty)
{
    EXPECT_EQ(GetFileDateText((TestRoot() / "missing").string()), "");
    EXPECT_EQ(GetFileDateText(""), "");
}

std::string Line(const std::string &name, const std::string &rest)
{
    return name + " - " + rest + "\r\n";
}

TEST_F(FixNodeTest, VersionListWithoutLibraries)
{
    // Libraries on the search path are not the program's own.
    InstallLibraries(Flavour::Ifix, SearchDir());
    std::string expected;
    for (const char *name : {"TASKREG.DLL", "OSXLIB.DLL", "NOHLIB.DLL", "NLSAPI.DLL",
                             "FCATABLE.DLL", "EDA.DLL", "FIXTOOLS.DLL", "VDBA.DLL"})
        expected += Line(name, "<nicht installiert>");
    EXPECT_EQ(GetFixDllVersions(), expected);
}

TEST_F(FixNodeTest, VersionListOfTheProgramsOwnLibraries)
{
    InstallLibraries(Flavour::Ifix, ProgramDir(), "VDBA.DLL");
    fs::create_directory(ProgramDir() / "VDBA.DLL");
    WriteElfFile(ProgramDir() / "NOHLIB.DLL", std::nullopt);
    for (const auto &entry : fs::directory_iterator(ProgramDir()))
        if (entry.path().extension() == ".DLL")
            SetFileDate(entry.path(), 2012, 5, 8);

    const std::string dated = "7.0.0.12 08-May-2012";
    const std::string expected = Line("TASKREG.DLL", dated) + Line("OSXLIB.DLL", dated)
                                 + Line("NOHLIB.DLL", " 08-May-2012") + Line("NLSAPI.DLL", dated)
                                 + Line("FCATABLE.DLL", dated) + Line("EDA.DLL", dated)
                                 + Line("FIXTOOLS.DLL", dated)
                                 + Line("VDBA.DLL", "<nicht installiert>");
    EXPECT_EQ(GetFixDllVersions(), expected);
    // Nothing was loaded to read the versions.
    EXPECT_THAT(CallLog(), ::testing::IsEmpty());
}

} // namespace
