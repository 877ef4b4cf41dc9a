// The version list of the node libraries: the versions the simulated
// libraries carry, file dates, and the list beside the program.
#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixAccess.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Puts simulated libraries, plain files and a directory into the test tree and checks the version,
// date and list texts read from them. The list tests write out the full expected text with Line,
// so the order of the eight names, the spacing and the line ends are all checked. Only the program
// directory counts for the list.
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

// Adds a date row to the node fixture, whose TestRoot holds the file being dated.
class FileDateTest : public FixNodeTest, public ::testing::WithParamInterface<DateCase>
{
};

TEST_P(FileDateTest, ShowsTheLocalDate)
{
    const fs::path file = TestRoot() / "dated";
    std::ofstream(file) << "x";
    // Set after the file is written, since writing would renew its date.
    SetFileDate(file, GetParam().year, GetParam().month, GetParam().day);
    EXPECT_EQ(GetFileDateText(file.string()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Dates, FileDateTest,
                         ::testing::Values(DateCase{"May2012", 2012, 5, 8, "08-May-2012"},
                                           DateCase{"EndOf1999", 1999, 12, 31, "31-Dec-1999"},
                                           DateCase{"January", 2024, 1, 1, "01-Jan-2024"}),
                         named_rows::RowName());

// A missing file and an empty path both give an empty text, not an error.
TEST_F(FixNodeTest, FileDateOfAMissingFileIsEmpty)
{
    EXPECT_EQ(GetFileDateText((TestRoot() / "missing").string()), "");
    EXPECT_EQ(GetFileDateText(""), "");
}

// One list entry, closed by a carriage return and line feed.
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

// Covers three kinds of entry: a library with version and date, a file without a version, and a
// directory that bears a library's name and counts as not installed.
TEST_F(FixNodeTest, VersionListOfTheProgramsOwnLibraries)
{
    InstallLibraries(Flavour::Ifix, ProgramDir(), "VDBA.DLL");
    fs::create_directory(ProgramDir() / "VDBA.DLL");
    WriteElfFile(ProgramDir() / "NOHLIB.DLL", std::nullopt);
    // Runs after the files are in place, so NOHLIB.DLL, rewritten just above, gets the fixed date
    // too.
    for (const auto &entry : fs::directory_iterator(ProgramDir()))
        if (entry.path().extension() == ".DLL")
            SetFileDate(entry.path(), 2012, 5, 8);

    // Without a version the blank before the date stays, so the NOHLIB.DLL line has two blanks
    // after the dash.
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
