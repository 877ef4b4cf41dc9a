/*
 * Runs compiled patterns over tables of subjects and compares the result, the group positions, the
 * number of tries and the error texts. The constructor compiles the pattern; a match then leaves
 * its groups and error text in the program record, and the tests read that record straight
 * afterwards because a later call replaces it. Most tests go through CRegPattern, the shortcut
 * tests use CRegProgram for its try count, and the damage tests drive CRegMatcher directly because
 * its error text does not reach the caller of Execute.
 */
#include "regex/RegMatcher.h"
#include "regex/RegPattern.h"
#include "regex/RegProgram.h"
#include "tests/regex/RegTestSupport.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int, int>; // start and end offset; {-1, -1}: took no part
// Differs from an empty match, which has two equal offsets of 0 or more: "(x)?y" on "y" gives {-1,
// -1} for group 1, while "a*" on "bbb" gives {0, 0} for group 0.
constexpr Span kNone{-1, -1};

// Turns the group pointers of the last match into offsets by subtracting the start of the subject.
// The subject must be the very buffer that was matched, since the difference of pointers into two
// different buffers means nothing.
std::vector<Span> GroupSpans(const CRegProgram &program, const char *subject)
{
    std::vector<Span> spans;
    for (int n = 0; n < CRegProgram::GroupCount; ++n) {
        const char *start = program.GetGroupStart(n);
        const char *end = program.GetGroupEnd(n);
        // A group is either set at both ends or at neither. If just one end is set, the other
        // becomes -2, a value no table row holds, so the half-set group shows up as a failed
        // comparison instead of passing for kNone.
        if (start == nullptr && end == nullptr)
            spans.push_back(kNone);
        else
            spans.emplace_back(start ? static_cast<int>(start - subject) : -2,
                               end ? static_cast<int>(end - subject) : -2);
    }
    return spans;
}

// --- Matches and their groups ----------------------------------------------

struct MatchCase
{
    const char *name;
    const char *pattern;
    const char *subject;
    bool matched;
    // For the event with four arguments the first group is greedy and takes as much as still
    // leaves two arguments for the others: it spans {13, 18}, the five characters a","b, and
    // groups 2 and 3 get c and d.
    std::vector<Span> groups; // from group 0 on; the rest took no part
};

// clang-format off
const MatchCase kMatchCases[] = {
    {"EventThreeArguments", kEventPattern, R"([CallSigned("a","b","c")])", true,
     {{0, 25}, {13, 14}, {17, 18}, {21, 22}}},
    {"EventFirstGroupTakesAll", kEventPattern, R"([CallSigned("a","b","c","d")])", true,
     {{0, 29}, {13, 18}, {21, 22}, {25, 26}}},
    {"EventWithTextAround", kEventPattern, R"(xx[CallSigned("a","b","c")]yy)", true,
     {{2, 27}, {15, 16}, {19, 20}, {23, 24}}},
    {"EventEmptyArguments", kEventPattern, R"([CallSigned("","","")])", true,
     {{0, 22}, {13, 13}, {16, 16}, {19, 19}}},
    {"EventOtherCase", kEventPattern, R"([callsigned("a","b","c")])", false, {}},
    {"EventTwoArguments", kEventPattern, R"([CallSigned("a","b")])", false, {}},
    {"FirstAlternativeWins", "x|xy", "xy", true, {{0, 1}}},
    {"StarMatchesEmptyAtFirstPosition", "a*", "bbb", true, {{0, 0}}},
    {"RepeatedGroupKeepsLastPass", "(a)*", "aaa", true, {{0, 3}, {2, 3}}},
    {"InnerGroupKeepsEarlierPass", "(a(b)?)+", "aba", true, {{0, 3}, {2, 3}, {1, 2}}},
    {"AlternativeGroupsInLoop", "((a)|b)*", "ab", true, {{0, 2}, {1, 2}, {0, 1}}},
    {"LeftmostFirstNotLongest", "(a|ab)(c|bcd)(d*)", "abcd", true,
     {{0, 4}, {0, 1}, {1, 4}, {4, 4}}},
    {"NineGroups", "(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", true,
     {{0, 9}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
    {"NestedGroups", "((a)(b(c)))", "xabc", true, {{1, 4}, {1, 4}, {1, 2}, {2, 4}, {3, 4}}},
    {"UntakenGroup", "(x)?y", "y", true, {{0, 1}, kNone}},
    {"LineStartOnlyAtSubjectStart", "^b", "ab", false, {}},
    {"LineStartAtStart", "^ab", "abab", true, {{0, 2}}},
    {"LineEndAtEnd", "b$", "ab", true, {{1, 2}}},
    {"LineEndNotBeforeLineFeed", "b$", "ab\n", false, {}},
    {"WordStartAfterSpace", "\\<b", "ab b", true, {{3, 4}}},
    {"WordStartAtSubjectStart", "\\<b", "b", true, {{0, 1}}},
    {"WordEndBeforeSpace", "a\\>", "ab a", true, {{3, 4}}},
    {"EmptyPatternEmptySubject", "", "", true, {{0, 0}}},
    {"EmptyPatternAnySubject", "", "abc", true, {{0, 0}}},
    {"StarOnEmptySubject", "x*", "", true, {{0, 0}}},
    {"MustStringAbsent", "(ab)+c", "abab", false, {}},
    {"MustStringPresent", "(ab)+c", "xababc", true, {{1, 6}, {3, 5}}},
    {"StarBacksOffToLookahead", "a*ab", "aaab", true, {{0, 4}}},
    {"PlusNeedsOne", "ba+", "b", false, {}},
    {"PlusTakesRun", "a+", "baaa", true, {{1, 4}}},
    {"SetRun", "[0-9]+x", "12a345x", true, {{3, 7}}},
    {"NegatedSetNotAtEnd", "x[^a]", "x", false, {}},
    {"NegatedSet", "x[^a]", "xa xb", true, {{3, 5}}},
    {"AnyNotAtEnd", "a.", "a", false, {}},
    {"AnyMatchesLineFeed", "a.b", "a\nb", true, {{0, 3}}},
    {"DollarInsidePattern", "a$|b", "ab", true, {{1, 2}}},
    {"OptionalGroupTried", "a(bc)?", "abc", true, {{0, 3}, {1, 3}}},
    {"BackslashLetterIsLiteral", "a\\nb", "anb", true, {{0, 3}}},
    {"HighBytesMatchThemselves", "\xC3\xA4+x", "a\xC3\xA4\xA4x", true, {{1, 5}}},
};
// clang-format on

void PrintTo(const MatchCase &row, std::ostream *os)
{
    *os << row.name;
}

class Matching : public testing::TestWithParam<MatchCase>
{
};

// Checks the groups of failing rows too: their list is empty, so each group must read as having
// taken no part.
TEST_P(Matching, FindsTheGroups)
{
    const MatchCase &row = GetParam();
    CRegPattern pattern(row.pattern, false);
    // Stops the row here if the pattern did not compile, and shows the compile error; the
    // comparisons below would say nothing about matching then.
    ASSERT_TRUE(pattern.GetProgram()->IsCompiled()) << pattern.GetProgram()->GetError();
    EXPECT_EQ(pattern.Match(row.subject), row.matched);

    std::vector<Span> expected = row.groups;
    // Pads the short list of the row to the full group count. "x|xy" lists just {0, 1}, and the
    // groups after it are filled with kNone, so a group that is set by mistake fails the row.
    expected.resize(CRegProgram::GroupCount, kNone);
    EXPECT_EQ(GroupSpans(*pattern.GetProgram(), row.subject), expected);
    // A subject that does not match is an ordinary result and leaves no error text.
    EXPECT_EQ(pattern.GetProgram()->GetError(), "");
}

// The row names become part of the test names, so they have to be unique within the table.
INSTANTIATE_TEST_SUITE_P(Regex, Matching, testing::ValuesIn(kMatchCases), named_rows::RowName());

// --- Group queries and error texts -------------------------------------------

TEST(RegPattern, GroupTextsOfAnEvent)
{
    const std::string event = R"([CallSigned("Smith","12:00","SCADA1|T1")])";
    CRegPattern pattern(kEventPattern, false);
    ASSERT_TRUE(pattern.Match(event));
    EXPECT_EQ(pattern.GetGroup(0), event);
    EXPECT_EQ(pattern.GetGroup(1), "Smith");
    EXPECT_EQ(pattern.GetGroup(2), "12:00");
    EXPECT_EQ(pattern.GetGroup(3), "SCADA1|T1");
    EXPECT_EQ(pattern.GetGroupLength(3), 9);
    // Group 4 is a valid number that this pattern does not use, so it gives an empty text and
    // length 0, not the -1 of a number outside the range.
    EXPECT_EQ(pattern.GetGroup(4), "");
    EXPECT_EQ(pattern.GetGroupLength(4), 0);
    EXPECT_EQ(pattern.GetError(), "");
}

TEST(RegPattern, GroupNumbersOutsideTheRange)
{
    CRegPattern pattern("(a)", false);
    ASSERT_TRUE(pattern.Match("a"));
    // The valid numbers run from 0, the whole match, to 9. The length tells a wrong number (-1)
    // from an empty group (0), while the text is empty in both cases.
    EXPECT_EQ(pattern.GetGroupLength(10), -1);
    EXPECT_EQ(pattern.GetGroupLength(-1), -1);
    EXPECT_EQ(pattern.GetGroup(10), "");
    EXPECT_EQ(pattern.GetGroup(-1), "");
}

TEST(RegPattern, GroupsBeforeAnyMatchAreEmpty)
{
    CRegPattern pattern("(a)", false);
    // Before the first match the groups are unset rather than undefined, so asking for them is
    // allowed and gives length 0.
    EXPECT_EQ(pattern.GetGroupLength(0), 0);
    EXPECT_EQ(pattern.GetGroup(1), "");
}

TEST(RegPattern, NoSubjectIsAnErrorOfTheRecord)
{
    CRegPattern pattern("a", false);
    // A null subject is refused with an error text in the program record; the pattern's own
    // GetError stays empty, so the two have to be read separately.
    EXPECT_FALSE(pattern.Match(nullptr));
    EXPECT_EQ(pattern.GetProgram()->GetError(), "NULL argument to regexec");
    EXPECT_EQ(pattern.GetError(), "");
    // Every call describes only itself.
    EXPECT_EQ(pattern.GetGroupLength(0), 0);
    // The successful group query above has replaced the error text of the failed match, so a
    // caller must fetch the text before asking for anything else.
    EXPECT_EQ(pattern.GetProgram()->GetError(), "");
}

TEST(RegPattern, UncompiledRecordIsNeverRun)
{
    // The constructor does not throw on a bad pattern. It leaves a record that is not compiled and
    // holds the reason as its error text.
    CRegPattern pattern("(a", false);
    EXPECT_EQ(pattern.GetProgram()->GetError(), "unterminated ()");
    EXPECT_FALSE(pattern.Match("a"));
    // The refused match overwrites the compile error, which therefore has to be read before the
    // first match.
    EXPECT_EQ(pattern.GetProgram()->GetError(), "NULL regexp");
    EXPECT_EQ(pattern.GetGroupLength(0), 0);
}

// A match that ends before any try must not leave positions into an earlier
// subject that may be gone by now.
TEST(RegPattern, FailedMatchDropsGroupsOfTheEarlierSubject)
{
    CRegPattern pattern("(ab)+c", false);
    {
        // The inner block ends the life of this string before the next match, so group pointers
        // kept from here would dangle when the groups are read below.
        const std::string earlier = "ababc";
        ASSERT_TRUE(pattern.Match(earlier));
        EXPECT_EQ(pattern.GetGroup(1), "ab");
    }
    EXPECT_FALSE(pattern.Match("abab")); // no "c": not a single try
    EXPECT_EQ(pattern.GetGroupLength(0), 0);
    EXPECT_EQ(pattern.GetGroup(1), "");
}

TEST(RegPattern, NextMatchReplacesTheGroups)
{
    CRegPattern pattern(kEventPattern, false);
    ASSERT_TRUE(pattern.Match(R"([CallSigned("a","b","first")])"));
    ASSERT_TRUE(pattern.Match(R"([CallSigned("a","b","second")])"));
    EXPECT_EQ(pattern.GetGroup(3), "second");
    // A failed match clears the groups as well; otherwise "second" from the match before would
    // still be returned.
    EXPECT_FALSE(pattern.Match("nothing here"));
    EXPECT_EQ(pattern.GetGroup(3), "");
}

// --- Start-position shortcuts ------------------------------------------------

struct ShortcutCase
{
    const char *name;
    const char *pattern;
    const char *subject;
    bool matched;
    // Number of start positions tried. With a known first character, offset 0 is tried first and
    // then the places where that character occurs: "ab*c" on "xaxxac" tries 0, 1 and 4, which
    // makes 3. Without a shortcut the end counts as a position too, so "x|y" on "aaa" tries 0 to
    // 3, which makes 4. An anchored pattern is tried once, and a required text that is absent
    // means 0 tries.
    int tries;
};

const ShortcutCase kShortcutCases[] = {
    {"MustStringAbsentTriesNothing", "(ab)+c", "abab", false, 0},
    {"MustStringPresentTriesOnward", "(ab)+c", "xxababc", true, 3},
    {"AnchoredTriesOnce", "^ab", "xxab", false, 1},
    {"AnchoredMatch", "^ab", "abab", true, 1},
    {"StartCharPositionsOnly", "ab*c", "xaxxac", true, 3},
    {"StartCharAbsent", "ab*c", "xxxx", false, 1},
    {"StartCharEmptySubject", "ab*c", "", false, 1},
    {"StartCharAtEnd", "ab*c", "xa", false, 2},
    {"EveryPositionWithoutShortcut", "x|y", "aaay", true, 4},
    {"EveryPositionUpToTheEnd", "x|y", "aaa", false, 4},
    {"EventSkipsToBracket", kEventPattern, R"(ab[x[CallSigned("a","b","c")])", true, 3},
};

// GoogleTest finds this overload through the namespace of the row type, so it has to stay in the
// same namespace as the struct.
void PrintTo(const ShortcutCase &row, std::ostream *os)
{
    *os << row.name;
}

class Shortcut : public testing::TestWithParam<ShortcutCase>
{
};

TEST_P(Shortcut, TriesOnlyPossibleStarts)
{
    const ShortcutCase &row = GetParam();
    CRegProgram program(row.pattern, false);
    ASSERT_TRUE(program.IsCompiled());
    EXPECT_EQ(program.Execute(row.subject), row.matched);
    // The count is checked besides the result because a lost shortcut would still give the right
    // match, just with more tries.
    EXPECT_EQ(program.GetTryCount(), row.tries);
}

INSTANTIATE_TEST_SUITE_P(Regex, Shortcut, testing::ValuesIn(kShortcutCases), named_rows::RowName());

// --- Damaged programs --------------------------------------------------------

// Gives the tests write access to the program bytes.
class DamagedProgram : public CRegProgram
{
public:
    using CRegProgram::CRegProgram;
    // The pointer is borrowed from the record and valid as long as the record keeps its program.
    // It is null if nothing was compiled, so check IsCompiled first.
    char *Bytes() { return m_pProgram.get(); }
};

struct DamageCase
{
    const char *name;
    const char *pattern;
    // Counted from the check byte at 0. The first Branch starts at 1 with its link at 2 and 3, so
    // 4 is the opcode of the node after it and 5 the low byte of that node's link.
    int offset;
    // Links are stored low byte first: FF 7F is 32767, and 00 80 is -32768 when read as a signed
    // 16-bit number.
    std::vector<unsigned char> bytes; // written from offset on
    const char *matcherError;
    // In "a*" the Star sits at 4 and its operand at 7. With the opcode at 7 replaced, the Star
    // counts no repeats, follows its own link to End and so matches the empty text.
    bool matched; // a Star over a wrong node counts 0 and goes on
};

// "ab": 9C | Branch 06 0A 00 | Exactly 08 07 00 'a' 'b' 00 | End 00 00 00
// "a*": 9C | Branch 06 0B 00 | Star 0A 08 00 | Exactly 08 00 00 'a' 00 | End
const DamageCase kDamageCases[] = {
    {"InvalidOpcode", "ab", 4, {14}, "regexp corruption", false},
    {"OpcodeOfGroupZero", "ab", 4, {20}, "regexp corruption", false},
    {"MissingNextLink", "ab", 5, {0, 0}, "corrupted pointers", false},
    {"LinkBeyondTheProgram", "ab", 5, {0xFF, 0x7F}, "corrupted pointers", false},
    {"LinkBeforeTheProgram", "ab", 5, {0x00, 0x80}, "corrupted pointers", false},
    {"OperandWithoutEnd", "ab", 9, {'x', 'x', 'x', 'x'}, "regexp corruption", false},
    {"RepeatOverWrongNode", "a*", 7, {9}, "internal error: bad call of regrepeat", true},
};

void PrintTo(const DamageCase &row, std::ostream *os)
{
    *os << row.name;
}

class Damage : public testing::TestWithParam<DamageCase>
{
};

TEST_P(Damage, IsCaughtWithoutReadingOutside)
{
    const DamageCase &row = GetParam();
    DamagedProgram program(row.pattern, false);
    ASSERT_TRUE(program.IsCompiled());
    // Nothing checks the range here, so the offset and byte count of a row must stay inside the
    // compiled program.
    for (std::size_t i = 0; i < row.bytes.size(); ++i)
        program.Bytes()[row.offset + static_cast<int>(i)] = static_cast<char>(row.bytes[i]);

    const char *subject = "ab";
    // The matcher is built by hand because its error text can be read just as long as it exists.
    CRegMatcher matcher(program, subject);
    EXPECT_EQ(matcher.TryAt(subject), row.matched);
    // The text is compared in the matching row too: a repeat over a wrong node reports an error
    // and still gives true.
    EXPECT_EQ(matcher.GetError(), row.matcherError);

    // The matcher's error ends with it; the caller sees only the result.
    EXPECT_EQ(program.Execute(subject), row.matched);
    EXPECT_EQ(program.GetError(), "");
}

INSTANTIATE_TEST_SUITE_P(Regex, Damage, testing::ValuesIn(kDamageCases), named_rows::RowName());

TEST(RegExecute, WrongCheckByteIsRefused)
{
    DamagedProgram program("a", false);
    // Byte 0 is the check byte, 9C in a compiled program. Execute compares it before looking at
    // any node, which is why the try count stays 0.
    program.Bytes()[0] = 0x00;
    EXPECT_FALSE(program.Execute("a"));
    EXPECT_EQ(program.GetError(), "corrupted regexp");
    EXPECT_EQ(program.GetTryCount(), 0);
}

} // namespace
