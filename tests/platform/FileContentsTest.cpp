/*
 * Checks reading and replacing whole files against real ones in a temporary directory. Reads must
 * tell a missing file from one that cannot be read, and leave no old or partial contents behind
 * when they fail. Replaced files are read back to compare the bytes.
 */
#include "platform/FileContents.h"

#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

namespace {

using platform::ReadFileContents;
using platform::ReadStatus;
using platform::ReplaceFileContents;

TEST(FileContentsTest, ReadDistinguishesMissingFromFailed)
{
    TempDirectory dir;
    // Starts filled, to show that a read that finds no file clears the string.
    std::string contents = "stale";
    EXPECT_EQ(ReadFileContents(dir.File("none"), contents), ReadStatus::Missing);
    EXPECT_TRUE(contents.empty());
    // A directory exists but has no contents to read, so it is a failure and not a missing file.
    EXPECT_EQ(ReadFileContents(dir.Path(), contents), ReadStatus::Failed);
    EXPECT_EQ(ReadFileContents("", contents), ReadStatus::Missing);
}

TEST(FileContentsTest, ReadHonoursTheLimit)
{
    TempDirectory dir;
    TempDirectory::WriteFile(dir.File("f"), std::string(100, 'a'));
    std::string contents;
    // The limit itself is allowed: 100 bytes pass with 100 and fail with 99, where nothing is
    // returned rather than the first 99.
    EXPECT_EQ(ReadFileContents(dir.File("f"), contents, 100), ReadStatus::Ok);
    EXPECT_EQ(contents.size(), 100u);
    EXPECT_EQ(ReadFileContents(dir.File("f"), contents, 99), ReadStatus::Failed);
    EXPECT_TRUE(contents.empty());
}

TEST(FileContentsTest, ReplaceWritesBytesExactly)
{
    TempDirectory dir;
    // Six bytes with a null, a line end and 0xFF, which text handling would cut or change.
    const std::string bytes = std::string("a\0b\r\n\xFF", 6);
    ASSERT_TRUE(ReplaceFileContents(dir.File("f"), bytes));
    std::string contents;
    ASSERT_EQ(ReadFileContents(dir.File("f"), contents), ReadStatus::Ok);
    EXPECT_EQ(contents, bytes);
    ASSERT_TRUE(ReplaceFileContents(dir.File("f"), ""));
    ASSERT_EQ(ReadFileContents(dir.File("f"), contents), ReadStatus::Ok);
    EXPECT_EQ(contents, "");
}

TEST(FileContentsTest, ReplaceRefusesDirectoriesAndEmptyPath)
{
    TempDirectory dir;
    EXPECT_FALSE(ReplaceFileContents(dir.Path(), "x"));
    EXPECT_FALSE(ReplaceFileContents("", "x"));
}

} // namespace
