/*
 * Checks that the running test program can find its own file and directory, and that the two
 * answers fit together.
 */
#include "platform/ProgramPath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The program file's name and the separator the system puts before it.
#ifdef _WIN32
constexpr char kProgramName[] = "test_platform_misc.exe";
constexpr char kSeparator = '\\';
#else
// Must match the name of the built test executable; renaming it breaks both tests.
constexpr char kProgramName[] = "test_platform_misc";
constexpr char kSeparator = '/';
#endif

TEST(ProgramPathTest, NamesThisProgram)
{
    const std::string path = platform::GetProgramFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::path(path).filename(), kProgramName);
}

TEST(ProgramPathTest, DirectoryHoldsTheProgram)
{
    const std::string directory = platform::GetProgramDirectory();
    ASSERT_FALSE(directory.empty());
    // Callers add the separator themselves. back() needs a non-empty string, which the assertion
    // above ensures.
    EXPECT_NE(directory.back(), kSeparator);
    EXPECT_EQ(directory + kSeparator + kProgramName, platform::GetProgramFilePath());
}

} // namespace
