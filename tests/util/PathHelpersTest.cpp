/*
 * Checks the helpers that join, split and re-extend paths held as plain strings. A table of rows
 * feeds each parameterised suite, whose single body passes a row's inputs to the helpers and
 * compares the results with the texts expected on the system being built for. The disk is not
 * touched, so Windows-style paths are also tried on Linux and Linux-style ones on Windows. The
 * last suite, built only on Windows, runs three of the helpers over double-byte text and skips
 * unless the process uses the matching code page.
 */
#include "util/PathHelpers.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Rows are filled by position: one with four initialisers leaves expectedOnWindows null, a fifth
// sets it. A new member anywhere but at the end would shift the values of all four tables that use
// this type.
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
        // The test is for null, not for emptiness, so a row can expect an empty text on Windows
        // alone.
        if (expectedOnWindows != nullptr)
            return expectedOnWindows;
#endif
        return expected;
    }
};

// GoogleTest builds the full test name from this text, so each name must be unique within its
// table and hold only letters, digits and underscores.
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

// On Linux either character at the end of the directory counts as a separator, so "C:\dir\" and
// "dir/" get nothing added. On Windows only the backslash does, so "dir/" and "x" give "dir/\x".
// An empty directory gives the bare name, but an empty name still gets the separator: "/a" becomes
// "/a/".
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

// A backslash wins over a slash even when the slash comes later: "a\b/c" is cut at the backslash
// and gives "a". The backslash after a drive is kept, "C:\prog.exe" giving "C:\", while "C:/prog"
// gives "C:". A separator in first place leaves an empty text, no separator at all gives ".". No
// row has a Windows result of its own, so here slashes count on both systems, unlike in
// AppendToPath.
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
    // The same result as for the empty text in the row Empty.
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

// A dot counts only if no separator follows it. On Linux both separators end the search, on
// Windows only the backslash, so there "/opt/q.d/quorvel" is cut at the dot of the directory and
// gives "/opt/q". Only the last extension goes, "arch.tar.gz" giving "arch.tar", and a name that
// is all extension leaves an empty text.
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

// The new extension is given without its dot. The results are those of StripExtension with "." and
// the extension added, so the Windows rule for slashes carries over: "/opt/q.d/quorvel" is first
// cut to "/opt/q" and ends as "/opt/q.cfg".
const PathCase kReplaceCases[] = {
    {"WindowsProgram", "C:\\x\\prog.exe", "cfg", "C:\\x\\prog.cfg"},
    {"WindowsNoExtension", "C:\\x\\prog", "cfg", "C:\\x\\prog.cfg"},
    {"LinuxProgram", "/opt/q/quorvel", "cfg", "/opt/q/quorvel.cfg"},
    {"LinuxDottedDirectory", "/opt/q.d/quorvel", "cfg", "/opt/q.d/quorvel.cfg", "/opt/q.cfg"},
    {"LinuxProgramWithExtension", "/opt/q/quorvel.bin", "cfg", "/opt/q/quorvel.cfg"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceExtensionTest, ::testing::ValuesIn(kReplaceCases), RowName);

// The one rule for where the profile lives, on both systems.
TEST(ProfilePathForProgramTest, IsTheProgramFileWithTheExtensionCfg)
{
    // No directory in these two paths contains a dot, so one expectation holds on both systems.
    EXPECT_EQ(ProfilePathForProgram("C:\\Q\\quorvel.exe"), "C:\\Q\\quorvel.cfg");
    EXPECT_EQ(ProfilePathForProgram("/opt/q/quorvel"), "/opt/q/quorvel.cfg");
}

} // namespace

#ifdef _WIN32
// In a double-byte code page the second byte of a character may be 0x5C,
// the byte of '\': "\x95\x5C" is one character in code page 932 (Shift-JIS).
// The helpers step by characters there. The Windows lane runs these once
// more with the Japanese code page (the case says so when it is not in
// effect).
struct DoubleBytePathRow
{
    const char *name;
    const char *path;
    const char *directory;
    const char *withoutExtension;
    const char *appended; // path + "quorvel.cfg"
};

// In the first row the path ends in the bytes 95 5C. A search by bytes would take the 5C for a
// separator: the directory would be cut inside the character, and AppendToPath would add no
// backslash. Some literals are broken after \x5C because a hex escape takes in every hex digit
// that follows, and the "a" of "a.exe" is one.
const DoubleBytePathRow kDoubleBytePaths[] = {
    {"SecondByteEndsTheName", "C:\\Q\\\x95\x5C", "C:\\Q", "C:\\Q\\\x95\x5C",
     "C:\\Q\\\x95\x5C\\quorvel.cfg"},
    {"SecondByteInsideTheName",
     "C:\\\x95\x5C"
     "a.exe",
     "C:\\",
     "C:\\\x95\x5C"
     "a",
     "C:\\\x95\x5C"
     "a.exe\\quorvel.cfg"},
    {"SecondByteInTheDirectory", "C:\\\x95\x5C\\b.c", "C:\\\x95\x5C", "C:\\\x95\x5C\\b",
     "C:\\\x95\x5C\\b.c\\quorvel.cfg"},
};

class DoubleBytePathTest : public ::testing::TestWithParam<DoubleBytePathRow>
{
};

TEST_P(DoubleBytePathTest, SeparatorsAreCharactersNotBytes)
{
    // In a single-byte code page 0x5C is a real backslash, so the expected texts would not hold
    // there.
    if (GetACP() != 932) {
        GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
    }
    const DoubleBytePathRow &row = GetParam();
    EXPECT_EQ(GetPathDirectory(row.path), row.directory);
    EXPECT_EQ(StripExtension(row.path), row.withoutExtension);
    EXPECT_EQ(AppendToPath(row.path, "quorvel.cfg"), row.appended);
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleBytePathTest, ::testing::ValuesIn(kDoubleBytePaths),
                         named_rows::RowName());
#endif
