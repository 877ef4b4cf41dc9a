/*
 * Runs a table of path strings through platform::SplitPath and compares both halves of the result,
 * so one more row is all a new case needs.
 */
#include "platform/PathParts.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase
{
    const char *name;
    const char *path;
    const char *directory;
    const char *leaf;
};

const SplitCase kSplitCases[] = {
    {"NoSlash", "quorvel.cfg", "", "quorvel.cfg"},
    {"EntryOfTheRoot", "/quorvel", "/", "quorvel"},
    {"Nested", "/opt/q/quorvel", "/opt/q", "quorvel"},
    {"Relative", "q/quorvel", "q", "quorvel"},
    {"TrailingSlash", "/opt/q/", "/opt/q", ""},
    {"RootAlone", "/", "/", ""},
    {"Empty", "", "", ""},
    // Only '/' separates here; a backslash is part of the name.
    {"BackslashIsNoSeparator", "/opt/a\\b", "/opt", "a\\b"},
};

class SplitPathTest : public testing::TestWithParam<SplitCase>
{
};

// "/opt/q/" is cut at its final slash into "/opt/q" and an empty name, whereas a slash at index 0
// stays as the directory "/".
TEST_P(SplitPathTest, CutsAtTheLastSlash)
{
    const SplitCase &row = GetParam();
    const platform::PathParts parts = platform::SplitPath(row.path);
    EXPECT_EQ(parts.directory, row.directory);
    EXPECT_EQ(parts.name, row.leaf);
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitPathTest, testing::ValuesIn(kSplitCases),
                         named_rows::RowName());

} // namespace
