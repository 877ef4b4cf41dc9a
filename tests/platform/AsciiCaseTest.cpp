#include "platform/AsciiCase.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

namespace {

struct CaseRow
{
    const char *name;
    const char *a;
    const char *b;
    bool equal;
};

const CaseRow kRows[] = {
    {"Same", "VIGL", "VIGL", true},
    {"OtherCase", "TraceServer", "traceSERVER", true},
    {"BothEmpty", "", "", true},
    {"PrefixOnly", "pipe", "pipes", false},
    {"OtherLetter", "pipe", "pipa", false},
    // '@' and '`' sit right before 'A' and 'a'; '[' and '{' right after 'Z' and 'z'.
    {"NeighboursOfTheLettersDoNotFold", "@[", "`{", false},
    // Ä and ä in UTF-8: non-ASCII bytes compare exactly.
    {"NonAsciiDoesNotFold", "\xC3\x84", "\xC3\xA4", false},
};

class AsciiCaseTest : public testing::TestWithParam<CaseRow>
{
};

TEST_P(AsciiCaseTest, FoldsOnlyAsciiLetters)
{
    const CaseRow &row = GetParam();
    EXPECT_EQ(platform::EqualsIgnoringAsciiCase(row.a, row.b), row.equal);
    EXPECT_EQ(platform::EqualsIgnoringAsciiCase(row.b, row.a), row.equal);
}

INSTANTIATE_TEST_SUITE_P(Names, AsciiCaseTest, testing::ValuesIn(kRows), named_rows::RowName());

} // namespace
