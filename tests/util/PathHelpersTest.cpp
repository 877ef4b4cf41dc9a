#include "util/PathHelpers.h"

#include <gtest/gtest.h>

namespace {

struct PathCase
{
    const char *name;
    const char *first;
    const char *second;  // name to append or extension; unused otherwise
    const char *expected;
    // Where Windows differs: there only '\' separates, and it is the one
    // added. Null: the same as on Linux.
    const char *expectedOnWindows = nullptr;

    const char *Expected() const
    {
#ifdef _WIN32
        if (expectedOnWindows != nullptr)
            return expectedOnWindows;
#endif
        return expected;
    }
};

std::string RowName(const ::testing::TestParamInfo<PathCase> &info)
{
    return info.param.name;
}

// ---------------------------------------------------------------------------

class AppendToPathTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(AppendToPathTest, Joins)
{
    EXPECT_EQ(AppendToPath(GetParam().first, GetParam().second), GetParam().Expected());
}

const PathCase kAppendCases[] = {
    {"EmptyDirectory", "", "x.dll", "x.dll"},
    {"BackslashKept", "C:\\dir\\", "x", "C:\\dir\\x"},
    {"SlashKept", "dir/", "x", "dir/x", "dir/\\x"},
    {"NativeSeparatorAdded", "/opt/q", "EDA.DLL", "/opt/q/EDA.DLL", "/opt/q\\EDA.DLL"},
    {"DriveGetsNativeSeparator", "C:", "x", "C:/x", "C:\\x"},
    {"BackslashDirectoryWithoutEnd", "C:\\dir", "x", "C:\\dir/x", "C:\\dir\\x"},
    {"RootDirectory", "/", "x", "/x", "/\\x"},
    {"NameUnchanged", "/a", "b\\c", "/a/b\\c", "/a\\b\\c"},
    {"EmptyName", "/a", "", "/a/", "/a\\"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AppendToPathTest, ::testing::ValuesIn(kAppendCases), RowName);

// ---------------------------------------------------------------------------

class PathDirectoryTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(PathDirectoryTest, CutsAtTheLastSeparator)
{
    EXPECT_EQ(GetPathDirectory(GetParam().first), GetParam().Expected());
}

const PathCase kDirectoryCases[] = {
    {"DriveRoot", "C:\\prog.exe", "", "C:\\"},
    {"DriveDirectory", "C:\\dir\\prog.exe", "", "C:\\dir"},
    {"LeadingBackslash", "\\prog.exe", "", ""},
    {"NoSeparator", "prog.exe", "", "."},
    {"Slashes", "a/b/c", "", "a/b"},
    {"BackslashRuleFirst", "a\\b/c", "", "a"},
    {"Empty", "", "", "."},
    {"ProgramFile", "/opt/q/quorvel", "", "/opt/q"},
    {"SlashDriveHasNoRootRule", "C:/prog", "", "C:"},
    {"Utf8Directory", "/opt/Größe/quorvel", "", "/opt/Größe"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PathDirectoryTest, ::testing::ValuesIn(kDirectoryCases), RowName);

TEST(PathDirectoryNullTest, NullCountsAsEmpty)
{
    EXPECT_EQ(GetPathDirectory(nullptr), ".");
}

// ---------------------------------------------------------------------------

class StripExtensionTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(StripExtensionTest, CutsTheExtensionOfTheLastComponent)
{
    EXPECT_EQ(StripExtension(GetParam().first), GetParam().Expected());
}

const PathCase kStripCases[] = {
    {"DotInBackslashDirectory", "C:\\dir.d\\file", "", "C:\\dir.d\\file"},
    {"DoubleExtension", "arch.tar.gz", "", "arch.tar"},
    {"OnlyExtension", ".cfg", "", ""},
    {"TrailingDot", "name.", "", "name"},
    {"SlashBeforeExtension", "a/b.c", "", "a/b"},
    {"DotInSlashDirectory", "/opt/q.d/quorvel", "", "/opt/q.d/quorvel", "/opt/q"},
    {"ProgramFile", "/opt/q/quorvel", "", "/opt/q/quorvel"},
    {"NoExtension", "name", "", "name"},
    {"Empty", "", "", ""},
    {"Utf8DottedDirectory", "/opt/Größe.d/quorvel", "", "/opt/Größe.d/quorvel", "/opt/Größe"},
    {"Utf8Name", "/opt/q/Prüfung.exe", "", "/opt/q/Prüfung"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StripExtensionTest, ::testing::ValuesIn(kStripCases), RowName);

// ---------------------------------------------------------------------------

class ReplaceExtensionTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(ReplaceExtensionTest, SetsTheExtension)
{
    EXPECT_EQ(ReplaceExtension(GetParam().first, GetParam().second), GetParam().Expected());
}

const PathCase kReplaceCases[] = {
    {"WindowsProgram", "C:\\x\\prog.exe", "cfg", "C:\\x\\prog.cfg"},
    {"WindowsNoExtension", "C:\\x\\prog", "cfg", "C:\\x\\prog.cfg"},
    {"LinuxProgram", "/opt/q/quorvel", "cfg", "/opt/q/quorvel.cfg"},
    {"LinuxDottedDirectory", "/opt/q.d/quorvel", "cfg", "/opt/q.d/quorvel.cfg", "/opt/q.cfg"},
    {"LinuxProgramWithExtension", "/opt/q/quorvel.bin", "cfg", "/opt/q/quorvel.cfg"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceExtensionTest, ::testing::ValuesIn(kReplaceCases), RowName);

} // namespace
