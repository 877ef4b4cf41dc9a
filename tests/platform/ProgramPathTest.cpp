#include "platform/ProgramPath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ProgramPathTest, NamesThisProgram)
{
    const std::string path = GetProgramFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform_misc");
}

TEST(ProgramPathTest, DirectoryHoldsTheProgram)
{
    const std::string directory = GetProgramDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_NE(directory.back(), '/');
    EXPECT_EQ(directory + "/test_platform_misc", GetProgramFilePath());
}

} // namespace
