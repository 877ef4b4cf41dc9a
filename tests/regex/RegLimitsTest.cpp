// The matcher's bounds on hostile input: recursion depth, work budget, and the
// failure memo that keeps backtracking from exploding without changing any
// result.
#include "regex/RegMatchLimits.h"
#include "regex/RegPattern.h"
#include "regex/RegProgram.h"
#include "tests/regex/RegTestSupport.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string &piece, int count)
{
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// 64 KiB of "," after the opening of an event that never closes.
std::string HostileEvent()
{
    return "[CallSigned(\"" + Repeat("\",\"", 65536 / 3);
}

CRegMatchLimits MemoFromTheStart()
{
    CRegMatchLimits limits;
    limits.nMemoAfterBase = 0;
    limits.nMemoAfterPerChar = 0;
    return limits;
}

CRegMatchLimits WithoutMemo()
{
    CRegMatchLimits limits;
    limits.nMemoBytes = 0;
    return limits;
}

struct Outcome
{
    bool matched;
    std::vector<std::pair<long, long>> groups;
    std::string error;

    bool operator==(const Outcome &) const = default;
};

void PrintTo(const Outcome &outcome, std::ostream *os)
{
    *os << (outcome.matched ? "match" : "no match");
    for (const auto &[start, end] : outcome.groups)
        *os << " [" << start << "," << end << ")";
    if (!outcome.error.empty())
        *os << " error: " << outcome.error;
}

Outcome RunWithLimits(const char *pattern, const std::string &subject, const CRegMatchLimits &limits)
{
    CRegProgram program(pattern, false);
    Outcome outcome;
    outcome.matched = program.Execute(subject.c_str(), limits);
    for (int n = 0; n < CRegProgram::GroupCount; ++n) {
        const char *start = program.GetGroupStart(n);
        const char *end = program.GetGroupEnd(n);
        outcome.groups.emplace_back(start ? start - subject.c_str() : -1,
                                    end ? end - subject.c_str() : -1);
    }
    outcome.error = program.GetError();
    return outcome;
}

// --- Recursion depth -------------------------------------------------------

TEST(RegLimits, DeepLoopGivesUpInsteadOfOverflowingTheStack)
{
    const std::string subject = Repeat("ab", 50000);
    CRegPattern pattern("(ab)*$", false);
    EXPECT_FALSE(pattern.Match(subject));
    EXPECT_EQ(pattern.GetProgram()->GetError(), "internal error: recursion too deep");
    EXPECT_EQ(pattern.GetGroupLength(0), 0);

    // The next match starts afresh.
    EXPECT_TRUE(pattern.Match("abab"));
    EXPECT_EQ(pattern.GetProgram()->GetError(), "");
}

TEST(RegLimits, ShallowLoopStillMatches)
{
    const std::string subject = Repeat("ab", 100);
    CRegPattern pattern("(ab)*$", false);
    ASSERT_TRUE(pattern.Match(subject));
    EXPECT_EQ(pattern.GetGroupLength(0), 200);
    EXPECT_EQ(pattern.GetGroup(1), "ab");
    EXPECT_EQ(pattern.GetProgram()->GetError(), "");
}

TEST(RegLimits, DepthBoundIsConfigurable)
{
    CRegMatchLimits limits;
    limits.nMaxDepth = 10;
    const Outcome outcome = RunWithLimits("(ab)*$", Repeat("ab", 10), limits);
    EXPECT_FALSE(outcome.matched);
    EXPECT_EQ(outcome.error, "internal error: recursion too deep");
}

// Star and Plus over one character count the run in a loop, so a long run
// costs no depth at all.
TEST(RegLimits, LongRunsNeedNoRecursion)
{
    const std::string subject = "x" + std::string(1 << 20, 'a') + "y";
    CRegPattern pattern("x(a*)y", false);
    ASSERT_TRUE(pattern.Match(subject));
    EXPECT_EQ(pattern.GetGroupLength(1), 1 << 20);
}

// --- Work budget -----------------------------------------------------------

TEST(RegLimits, WorkBudgetEndsAHopelessSearch)
{
    CRegMatchLimits limits = WithoutMemo();
    limits.nStepBase = 100000;
    limits.nStepsPerChar = 0;
    const Outcome outcome = RunWithLimits(kEventPattern, HostileEvent(), limits);
    EXPECT_FALSE(outcome.matched);
    EXPECT_EQ(outcome.error, "internal error: too much backtracking");
}

// --- Failure memo ------------------------------------------------------------

// Work that explodes without the memo stays within the default budget.
struct HostileCase
{
    const char *name;
    const char *pattern;
    std::string subject;
    bool matched;
    std::string group3;
};

const HostileCase kHostileCases[] = {
    {"EventThatNeverCloses", kEventPattern, HostileEvent(), false, ""},
    {"EventFollowedByJunk", kEventPattern,
     R"([CallSigned("a","b","c")])" + Repeat("\",\"", 65536 / 3), true, "c"},
    {"EventAfterJunk", kEventPattern,
     Repeat("[CallSigned(\"\",\"", 4000) + R"([CallSigned("a","b","c")])", true, "c"},
    {"ManyOpeningsNoClose", kEventPattern, Repeat("[CallSigned(\"\",\"", 4000), false, ""},
    // The must string occurs, so every position is tried.
    {"NestedPlusLoops", "(x+x+)+y", "y" + std::string(500, 'x'), false, ""},
    {"AlternativesOverTheSameText", "(a|a)*b$", std::string(300, 'a') + "bx", false, ""},
    {"ThreeStarsOverAny", "(.*)(.*)(.*)z$", "z" + std::string(20000, 'a'), false, ""},
};

void PrintTo(const HostileCase &row, std::ostream *os)
{
    *os << row.name;
}

class HostileSubject : public testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileSubject, IsDecidedWithinTheBudget)
{
    const HostileCase &row = GetParam();
    CRegPattern pattern(row.pattern, false);
    EXPECT_EQ(pattern.Match(row.subject), row.matched);
    EXPECT_EQ(pattern.GetProgram()->GetError(), "");
    EXPECT_EQ(pattern.GetGroup(3), row.group3);
}

INSTANTIATE_TEST_SUITE_P(Regex, HostileSubject, testing::ValuesIn(kHostileCases),
                         named_rows::RowName());

// The memo only skips walks already known to fail, so every result and
// every group must be the same with it and without it.
struct SameResultCase
{
    const char *name;
    const char *pattern;
    std::string subject;
};

const SameResultCase kSameResultCases[] = {
    {"EventValid", kEventPattern, R"([CallSigned("a","b","c")])"},
    {"EventFourArguments", kEventPattern, R"(x[CallSigned("a","b","c","d")]y)"},
    {"EventTrailingJunk", kEventPattern, R"([CallSigned("a","b","c")])" + Repeat("\",\"", 40)},
    {"EventNeverCloses", kEventPattern, "[CallSigned(\"" + Repeat("\",\"", 40)},
    {"EventInsideEvent", kEventPattern, R"([CallSigned("[CallSigned("a","b","c")]","x","y")])"},
    {"LeftmostFirst", "(a|ab)(c|bcd)(d*)", "abcd"},
    {"GroupsInLoop", "((a)|b)*", "abab"},
    {"OptionalInsidePlus", "(a(b)?)+", "ababa"},
    {"TwoStars", ".*a.*b", "xaxbxaxb"},
    {"SetsAroundLiteral", "[ab]*b[ab]*c", "aababbab"},
    {"LoopThenLiteral", "(a|b)*abb", "aababb"},
    {"StarsNoMatch", "x*y*z", "xxyyxyxy"},
    {"GroupedStars", "(.*)(.*)x", "aaaa"},
    {"GroupedStarsMatch", "(.*)-(.*)-(.*)", "a-b-c-d-e"},
    {"PlusBackOff", "a+ab", "aaab"},
    {"LoopOrLetter", "(ab|a)*b", "aab"},
    {"WordsInLoop", "(\\<[a-z]+\\> ?)+$", "ab cd ef"},
    {"NestedPlus", "(x+x+)+y", std::string(24, 'x') + "y"},
    {"NestedPlusNoMatch", "(x+x+)+y", std::string(24, 'x')},
    {"AlternationInGroupStar", "(a|a)*b", std::string(30, 'a')},
    {"PlusOverSetAndGroups", "([0-9]+)([0-9]+)([0-9]+)x", "12345678"},
    {"AnchoredStars", "^(a*)(a*)$", "aaaa"},
    {"StarBeforeNestedGroups", "a*((b))c", "aaabbbabc"},
    {"StarBeforeEmptyGroup", "a*()b", "aaab"},
    {"StarBeforeOptionalGroup", "a*(b)?c", "aaacab"},
    {"StarBeforeGroupAlternatives", "x*(ab|ac)d", "xxacxacd"},
    {"PlusBeforeGroupLiteral", "[a-z]+(-[0-9])", "ab-cd-e-1x"},
};

void PrintTo(const SameResultCase &row, std::ostream *os)
{
    *os << row.name;
}

class MemoKeepsResults : public testing::TestWithParam<SameResultCase>
{
};

TEST_P(MemoKeepsResults, SameMatchAndGroups)
{
    const SameResultCase &row = GetParam();
    const Outcome withMemo = RunWithLimits(row.pattern, row.subject, MemoFromTheStart());
    const Outcome plain = RunWithLimits(row.pattern, row.subject, WithoutMemo());
    EXPECT_EQ(withMemo, plain);
    EXPECT_EQ(plain.error, "");
}

INSTANTIATE_TEST_SUITE_P(Regex, MemoKeepsResults, testing::ValuesIn(kSameResultCases),
                         named_rows::RowName());

// A repetition that looks past group marks to the literal behind them skips
// tries, but counts the work and depth they would have used: every result,
// group and error is that of the plain walk, also where a bound ends the
// search (the tight limits).
CRegMatchLimits TightLimits()
{
    CRegMatchLimits limits;
    limits.nMaxDepth = 6;
    limits.nStepBase = 60;
    limits.nStepsPerChar = 2;
    limits.nMemoAfterBase = 20;
    limits.nMemoAfterPerChar = 1;
    return limits;
}

class LookPastGroupsKeepsResults : public testing::TestWithParam<SameResultCase>
{
};

TEST_P(LookPastGroupsKeepsResults, SameAsPlainWalk)
{
    const SameResultCase &row = GetParam();
    const std::pair<const char *, CRegMatchLimits> limitSets[] = {
        {"default", CRegMatchLimits()},
        {"memo from the start", MemoFromTheStart()},
        {"tight", TightLimits()},
    };
    for (const auto &[name, limits] : limitSets) {
        SCOPED_TRACE(name);
        CRegMatchLimits fast = limits;
        fast.bLookPastGroups = true;
        CRegMatchLimits plain = limits;
        plain.bLookPastGroups = false;
        EXPECT_EQ(RunWithLimits(row.pattern, row.subject, fast), RunWithLimits(row.pattern, row.subject, plain));
    }
}

INSTANTIATE_TEST_SUITE_P(Regex, LookPastGroupsKeepsResults, testing::ValuesIn(kSameResultCases),
                         named_rows::RowName());

// Searches cut short by a budget or a depth bound anywhere along the way end
// at the same point with and without the look past group marks.
TEST(RegLimits, LookPastGroupsMeetsTheSameBounds)
{
    const std::string subject = R"([CallSigned("Smith","12:00","SCADA1|T1")])";
    for (const int depth : {6, 2000}) {
        for (long long budget = 10; budget <= 400; budget += 10) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", budget " + std::to_string(budget));
            CRegMatchLimits fast = WithoutMemo();
            fast.nMaxDepth = depth;
            fast.nStepBase = budget;
            fast.nStepsPerChar = 0;
            CRegMatchLimits plain = fast;
            plain.bLookPastGroups = false;
            EXPECT_EQ(RunWithLimits(kEventPattern, subject, fast), RunWithLimits(kEventPattern, subject, plain));
        }
    }
}

// With too little memory for the memo the match still runs, only without it.
TEST(RegLimits, MemoWithoutRoomChangesNothing)
{
    CRegMatchLimits limits = MemoFromTheStart();
    limits.nMemoBytes = 8;
    const std::string subject = R"([CallSigned("a","b","c")])" + Repeat("\",\"", 40);
    EXPECT_EQ(RunWithLimits(kEventPattern, subject, limits), RunWithLimits(kEventPattern, subject, WithoutMemo()));
}

} // namespace
