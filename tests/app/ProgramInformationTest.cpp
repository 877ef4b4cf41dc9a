// --help and --version: which arguments ask for them, what they print, and
// that a text that cannot be written is not reported as success.
#include "app/ProgramInformation.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct OptionRow
{
    const char *name;
    std::vector<std::string> arguments;
    // Empty when the arguments ask for neither text and the program should start as usual.
    std::optional<InformationOption> option;
};

// The search goes from the front and stops at the first argument that matches in full, including
// its case. Arguments that do not match are passed over, so "/HIDE" and "/DELAY:5" do not hide a
// "--version" behind them.
const OptionRow kOptionRows[] = {
    {"Nothing", {}, std::nullopt},
    {"Help", {"--help"}, InformationOption::Help},
    {"Version", {"--version"}, InformationOption::Version},
    {"AfterTheSwitches", {"/HIDE", "/DELAY:5", "--version"}, InformationOption::Version},
    {"FirstOneCounts", {"--version", "--help"}, InformationOption::Version},
    {"HelpBeforeVersion", {"--help", "--version"}, InformationOption::Help},
    // The switch rules stay as they were: these are switches, and ignored.
    {"UpperCaseIsASwitch", {"--HELP"}, std::nullopt},
    {"SingleDash", {"-help"}, std::nullopt},
    {"Slash", {"/help"}, std::nullopt},
    {"SlashVersion", {"/VERSION"}, std::nullopt},
    {"Longer", {"--helpme"}, std::nullopt},
    {"WithValue", {"--version=1"}, std::nullopt},
    {"Bare", {"help", "version"}, std::nullopt},
    {"DoubleDashAlone", {"--"}, std::nullopt},
    {"OnlySwitches", {"/DEBUG", "/HIDE"}, std::nullopt},
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in a
// failure message instead of the bytes of the struct.
void PrintTo(const OptionRow &row, std::ostream *out)
{
    *out << row.name;
}

class InformationOptions : public testing::TestWithParam<OptionRow>
{
};

TEST_P(InformationOptions, AreFoundOnlyWhenSpeltExactly)
{
    EXPECT_EQ(FindInformationOption(GetParam().arguments), GetParam().option);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, InformationOptions, testing::ValuesIn(kOptionRows),
                         named_rows::RowName());

TEST(InformationText, VersionIsNameAndVersionOnOneLine)
{
    // The profile path is passed here too, but the version text does not use it.
    EXPECT_EQ(InformationText(InformationOption::Version, InformationSystem::Linux, "1.0",
                              "/opt/quorvel/quorvel.cfg"),
              "quorvel 1.0\n");
}

// Each system's help names what the program finds there, and nothing of
// the other system.
struct HelpRow
{
    const char *name;
    InformationSystem system;
    // Passed in as the path of the profile, and expected to appear unchanged in the help.
    const char *profile;
    std::vector<const char *> present;
    // Words that belong to the other system. One of them in the text means that the two
    // descriptions have been mixed.
    std::vector<const char *> absent;
};

const HelpRow kHelpRows[] = {
    {"Linux",
     InformationSystem::Linux,
     "/opt/quorvel/quorvel.cfg",
     {"Usage: quorvel [", "QUORVEL_PIPE_DIR", "LD_LIBRARY_PATH", "quorvel(1)"},
     {"quorvel.exe", "\\\\.\\pipe", "[Norvicaster]"}},
    {"Windows",
     InformationSystem::Windows,
     "C:\\Quorvel\\quorvel.cfg",
     {"Usage: quorvel.exe [", "\\\\.\\pipe\\veltrano.VIGL4", "PATH", "EDA.DLL", "[Norvicaster]",
      "ClassId"},
     {"QUORVEL_PIPE_DIR", "LD_LIBRARY_PATH", "XDG_RUNTIME_DIR", "DBUS", "quorvel(1)"}},
};

class HelpTextTest : public testing::TestWithParam<HelpRow>
{
};

TEST_P(HelpTextTest, NamesEverySwitchTheProfileAndTheSystemsSurroundings)
{
    const HelpRow &row = GetParam();
    const std::string help =
        InformationText(InformationOption::Help, row.system, "1.0", row.profile);
    // These are common to both systems. The row's own profile path is checked along with them,
    // since it must be named whichever system is described.
    for (const char *expected :
         {"/HIDE", "/DELAY:n", "0 to 120", "/DEBUG", "--help", "--version", row.profile})
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    for (const char *expected : row.present)
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    for (const char *unexpected : row.absent)
        EXPECT_EQ(help.find(unexpected), std::string::npos) << unexpected;
    EXPECT_EQ(help.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Systems, HelpTextTest, testing::ValuesIn(kHelpRows),
                         [](const testing::TestParamInfo<HelpRow> &paramInfo) {
                             // The name becomes part of the test's name, so it must be unique
                             // among the rows and made of letters, digits or underscores.
                             return std::string(paramInfo.param.name);
                         });

TEST(InformationText, HelpWithoutAKnownProgramPathDescribesTheProfile)
{
    // An empty path stands for a program path that is not known. The help then gives the rule by
    // which the profile is found instead of leaving a gap.
    const std::string help =
        InformationText(InformationOption::Help, InformationSystem::Linux, "1.0", "");
    EXPECT_NE(help.find("the program's path with the extension .cfg"), std::string::npos);
}

TEST(AnswerInformationOption, PrintsTheAnswerAndEndsWithZero)
{
    std::ostringstream out;
    std::ostringstream err;
    // The result is the exit code the program should end with. The switch in front of "--version"
    // does not matter, and the answer goes to the first stream alone.
    EXPECT_EQ(AnswerInformationOption({"/HIDE", "--version"}, InformationSystem::Linux, out, err,
                                      "2.3", "/x/quorvel.cfg"),
              0);
    EXPECT_EQ(out.str(), "quorvel 2.3\n");
    EXPECT_EQ(err.str(), "");
}

TEST(AnswerInformationOption, WithoutOneTheProgramStartsAndNothingIsPrinted)
{
    std::ostringstream out;
    std::ostringstream err;
    // An empty optional is not equal to 0. The caller can tell "start the program" from "answered,
    // end with success".
    EXPECT_EQ(AnswerInformationOption({"/HIDE", "/DEBUG"}, InformationSystem::Linux, out, err,
                                      "1.0", "/x/quorvel.cfg"),
              std::nullopt);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

TEST(AnswerInformationOption, AnUnwritableOutputEndsWithOneAndSaysSo)
{
    std::ostringstream out;
    // With badbit set, each insertion into the stream fails, which stands in for an output that
    // cannot be written, such as a full disk.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(AnswerInformationOption({"--help"}, InformationSystem::Linux, out, err, "1.0",
                                      "/x/quorvel.cfg"),
              1);
    // The message has to go to the second stream, as the first is the one that failed.
    EXPECT_NE(err.str().find("cannot write the help text"), std::string::npos);
}

} // namespace
