/*
 * Checks the search for the first directory entry that fits a pattern, using small directories
 * made for each test. The cases cover what a wildcard may match, what is reported about the match,
 * and how case and relative names are treated.
 */
#include "platform/FileFind.h"

#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::FindFirstMatch;

TEST(FileFindTest, DotEntriesNeverMatch)
{
    // The directory is new and empty, so the only entries a pattern could match are "." and "..".
    TempDirectory dir;
    EXPECT_FALSE(FindFirstMatch(dir.File("*")).has_value());
    EXPECT_FALSE(FindFirstMatch(dir.File(".*")).has_value());
    EXPECT_FALSE(FindFirstMatch(dir.File("?")).has_value());
}

TEST(FileFindTest, ReportsNameAndKind)
{
    TempDirectory dir;
    TempDirectory::WriteFile(dir.File("b.dll"), "");
    // Made after b.dll but expected first, so the result must not follow the order of creation.
    std::filesystem::create_directory(dir.File("a.dll"));

    const auto first = FindFirstMatch(dir.File("*.dll"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->name, "a.dll");
    EXPECT_TRUE(first->isDirectory);

    const auto exact = FindFirstMatch(dir.File("b.dll"));
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->name, "b.dll");
    EXPECT_FALSE(exact->isDirectory);
}

// Linux file systems tell upper from lower case, Windows file systems do not.
#ifdef _WIN32
constexpr bool kFileSystemIgnoresCase = true;
#else
constexpr bool kFileSystemIgnoresCase = false;
#endif

TEST(FileFindTest, MatchIsCaseSensitiveLikeTheFileSystem)
{
    TempDirectory dir;
    TempDirectory::WriteFile(dir.File("EDA.DLL"), "");
    EXPECT_TRUE(FindFirstMatch(dir.File("*.DLL")).has_value());
    // Only the case differs from the file name, so the result depends on the platform.
    EXPECT_EQ(FindFirstMatch(dir.File("*.dll")).has_value(), kFileSystemIgnoresCase);
}

TEST(FileFindTest, WildcardsOnlyInTheLastComponent)
{
    TempDirectory dir;
    std::filesystem::create_directory(dir.File("sub"));
    TempDirectory::WriteFile(dir.File("sub/x"), "");
    EXPECT_TRUE(FindFirstMatch(dir.File("sub/?")).has_value());
    // The file sub/x exists, and "s*" would fit its directory. No match shows that a wildcard
    // before the last separator is not expanded.
    EXPECT_FALSE(FindFirstMatch(dir.File("s*/x")).has_value());
}

TEST(FileFindTest, RelativeNames)
{
    TempDirectory dir;
    TempDirectory::WriteFile(dir.File("rel.txt"), "");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it must be put back for later tests,
    // and before the temporary directory is removed, as Windows does not delete a current
    // directory. The checks between use EXPECT, so a failure does not skip that step.
    std::filesystem::current_path(dir.Path());
    EXPECT_TRUE(FindFirstMatch("rel.txt").has_value());
    EXPECT_TRUE(FindFirstMatch("*.txt").has_value());
    std::filesystem::current_path(previous);
}

} // namespace
