// The event pattern: which texts are CallSigned events, and their call ids.
#include "forwarding/CallSignedEvent.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using named_rows::PrintTo;

// Runs a table of texts through MatchCallSignedEvent, which tells whether a text holds an event
// and hands back the third quoted argument as the call id. The rows vary case, number of
// arguments, blanks and brackets, and a last test fixes the pattern's own text.
struct PatternCase
{
    const char *name;
    std::string text;
    bool matches;
    const char *callId;
};

class CallSignedPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(CallSignedPatternTest, FindsTheThirdArgument)
{
    const PatternCase &c = GetParam();
    // This start value differs from all the expected ids, so the EmptyArguments row passes only if
    // a match really writes an empty id.
    std::string callId = "untouched";

    EXPECT_EQ(MatchCallSignedEvent(c.text, callId), c.matches);
    if (c.matches) {
        EXPECT_EQ(callId, c.callId);
    }
}

const PatternCase kPatternCases[] = {
    {"Plain", "[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]", true, "SCADA1|T1"},
    {"TextAround", "x [CallSigned(\"a\",\"b\",\"N|T\")] y", true, "N|T"},
    {"EmptyArguments", "[CallSigned(\"\",\"\",\"\")]", true, ""},
    {"SeparatorInsideAnArgument", "[CallSigned(\"a\",\"b,\"c\",\"x|y\")]", true, "x|y"},
    {"LineFeedInsideAnArgument", "[CallSigned(\"a\",\"b\",\"N|T\n\")]", true, "N|T\n"},
    // Greedy groups from the first event on: the last event's id is read.
    {"TwoEventsInOneText", "[CallSigned(\"a\",\"b\",\"c\")] [CallSigned(\"d\",\"e\",\"f\")]", true,
     "f"},
    {"OtherCase", "[callsigned(\"a\",\"b\",\"N|T\")]", false, ""},
    {"TwoArguments", "[CallSigned(\"a\",\"b\")]", false, ""},
    {"MissingClosingBracket", "[CallSigned(\"a\",\"b\",\"N|T\")", false, ""},
    {"BlankAfterComma", "[CallSigned(\"a\", \"b\", \"N|T\")]", false, ""},
    {"Empty", "", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Events, CallSignedPatternTest, ::testing::ValuesIn(kPatternCases), named_rows::RowName());

TEST(CallSignedPattern, IsTheFortyFourCharacterPattern)
{
    // The length counts the backslashes too: ten escaped characters make 20, CallSigned 10, three
    // groups of four 12 and two commas 2, together 44.
    EXPECT_EQ(std::strlen(kCallSignedPattern), 44u);
    EXPECT_STREQ(kCallSignedPattern, R"re(\[CallSigned\(\"(.*)\",\"(.*)\",\"(.*)\"\)\])re");
}

} // namespace
