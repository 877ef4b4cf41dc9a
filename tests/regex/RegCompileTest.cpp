/*
 * Checks what compiling a regular expression yields: the exact program bytes, the hints kept for
 * the search, and the error for a rejected pattern. CRegProgram compiles in its constructor, so a
 * test builds one from a pattern and an ignore-case flag and then reads its state; tests that also
 * need a match go through CRegPattern. Most cases are rows of constant tables, which empty
 * parameterized fixtures hand to one test body each. Compile errors are compared by code through
 * LookUpError, while the table of messages at the end pins the text behind each code.
 */
#include "regex/RegPattern.h"
#include "regex/RegProgram.h"
#include "tests/regex/RegTestSupport.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// --- Program bytes -------------------------------------------------------

struct BytesCase
{
    const char *name;
    const char *pattern;
    std::vector<unsigned char> bytes;
};

// clang-format off
const BytesCase kBytesCases[] = {
    {"EmptyPattern", "", {0x9C, 0x06, 0x06, 0x00, 0x09, 0x03, 0x00, 0x00, 0x00, 0x00}},
    {"RunCutBeforeStar", "ab*c",
     {0x9C, 0x06, 0x15, 0x00, 0x08, 0x05, 0x00, 0x61, 0x00, 0x0A, 0x08, 0x00, 0x08,
      0x00, 0x00, 0x62, 0x00, 0x08, 0x05, 0x00, 0x63, 0x00, 0x00, 0x00, 0x00}},
    {"TwoAlternativesShareEnd", "a|b",
     {0x9C, 0x06, 0x08, 0x00, 0x08, 0x0D, 0x00, 0x61, 0x00, 0x06, 0x08, 0x00, 0x08,
      0x05, 0x00, 0x62, 0x00, 0x00, 0x00, 0x00}},
    {"OptionalLiteral", "a?",
     {0x9C, 0x06, 0x11, 0x00, 0x06, 0x08, 0x00, 0x08, 0x08, 0x00, 0x61, 0x00, 0x06,
      0x03, 0x00, 0x09, 0x03, 0x00, 0x00, 0x00, 0x00}},
    {"PlusOnSimpleAtom", "a+",
     {0x9C, 0x06, 0x0B, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x00, 0x61, 0x00, 0x00,
      0x00, 0x00}},
    {"StarOnGroupLoopsBack", "(ab)*",
     {0x9C, 0x06, 0x1E, 0x00, 0x06, 0x15, 0x00, 0x15, 0x03, 0x00, 0x06, 0x09, 0x00,
      0x08, 0x06, 0x00, 0x61, 0x62, 0x00, 0x1F, 0x03, 0x00, 0x07, 0x12, 0x00, 0x06,
      0x03, 0x00, 0x09, 0x03, 0x00, 0x00, 0x00, 0x00}},
    {"PlusOnGroupLoopsBack", "(a)+",
     {0x9C, 0x06, 0x1D, 0x00, 0x15, 0x03, 0x00, 0x06, 0x08, 0x00, 0x08, 0x05, 0x00,
      0x61, 0x00, 0x1F, 0x03, 0x00, 0x06, 0x06, 0x00, 0x07, 0x11, 0x00, 0x06, 0x03,
      0x00, 0x09, 0x03, 0x00, 0x00, 0x00, 0x00}},
    {"SetWithBracketAndDash", "[]a-]",
     {0x9C, 0x06, 0x0A, 0x00, 0x04, 0x07, 0x00, 0x5D, 0x61, 0x2D, 0x00, 0x00, 0x00, 0x00}},
    {"NegatedSetLeadingDash", "[^-z]",
     {0x9C, 0x06, 0x09, 0x00, 0x05, 0x06, 0x00, 0x2D, 0x7A, 0x00, 0x00, 0x00, 0x00}},
    {"SetRange", "[a-c]",
     {0x9C, 0x06, 0x0A, 0x00, 0x04, 0x07, 0x00, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00, 0x00}},
    {"EscapedDotContinuesRun", R"(a\.b)",
     {0x9C, 0x06, 0x0A, 0x00, 0x08, 0x07, 0x00, 0x61, 0x2E, 0x62, 0x00, 0x00, 0x00, 0x00}},
    {"EscapedParenContinuesRun", R"(ab\(c)",
     {0x9C, 0x06, 0x0B, 0x00, 0x08, 0x08, 0x00, 0x61, 0x62, 0x28, 0x63, 0x00, 0x00, 0x00,
      0x00}},
    {"BackslashLetterIsTheLetter", R"(a\nb)",
     {0x9C, 0x06, 0x0A, 0x00, 0x08, 0x07, 0x00, 0x61, 0x6E, 0x62, 0x00, 0x00, 0x00, 0x00}},
    {"WordBoundariesAndAnchors", R"(^\<a\>$)",
     {0x9C, 0x06, 0x14, 0x00, 0x01, 0x03, 0x00, 0x0C, 0x03, 0x00, 0x08, 0x05, 0x00, 0x61,
      0x00, 0x0D, 0x03, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00}},
    {"EventPattern", kEventPattern,
     {0x9C,
      0x06, 0x56, 0x00,
      0x08, 0x11, 0x00, '[', 'C', 'a', 'l', 'l', 'S', 'i', 'g', 'n', 'e', 'd', '(', '"', 0x00,
      0x15, 0x03, 0x00, 0x06, 0x09, 0x00, 0x0A, 0x06, 0x00, 0x03, 0x00, 0x00, 0x1F, 0x03, 0x00,
      0x08, 0x07, 0x00, '"', ',', '"', 0x00,
      0x16, 0x03, 0x00, 0x06, 0x09, 0x00, 0x0A, 0x06, 0x00, 0x03, 0x00, 0x00, 0x20, 0x03, 0x00,
      0x08, 0x07, 0x00, '"', ',', '"', 0x00,
      0x17, 0x03, 0x00, 0x06, 0x09, 0x00, 0x0A, 0x06, 0x00, 0x03, 0x00, 0x00, 0x21, 0x03, 0x00,
      0x08, 0x07, 0x00, '"', ')', ']', 0x00,
      0x00, 0x00, 0x00}},
};
// clang-format on

void PrintTo(const BytesCase &row, std::ostream *os)
{
    *os << row.name;
}

class CompiledBytes : public testing::TestWithParam<BytesCase>
{
};

TEST_P(CompiledBytes, AreExactly)
{
    const BytesCase &row = GetParam();
    CRegProgram program(row.pattern, false);
    // Stops here on failure, because a rejected pattern may have no program for ProgramBytes to
    // read.
    ASSERT_TRUE(program.IsCompiled()) << program.GetError();
    EXPECT_EQ(program.GetSize(), static_cast<int>(row.bytes.size()));
    EXPECT_EQ(HexDump(ProgramBytes(program)), HexDump(row.bytes));
    EXPECT_EQ(program.GetError(), "");
}

INSTANTIATE_TEST_SUITE_P(Regex, CompiledBytes, testing::ValuesIn(kBytesCases),
                         named_rows::RowName());

TEST(RegCompile, EventPatternIsNinetyBytes)
{
    CRegProgram program(kEventPattern, false);
    // Guards the number below: if the shared pattern changes, this fails as well and shows that 90
    // belongs to another text.
    EXPECT_EQ(std::string(kEventPattern).size(), 44u);
    EXPECT_EQ(program.GetSize(), 90);
}

// A range that runs from a negative byte value up past zero must not put a
// NUL into the set, which would end the set there and lose the rest of it.
TEST(RegCompile, RangeAcrossZeroKeepsMembersAfterIt)
{
    // As signed values the range runs from -2 (0xFE) to 98 ('b'). 0xFF and 0x01 lie on either side
    // of the zero that is left out, while 'c' (99) and 0xFD (-3) are the first values beyond each
    // end.
    CRegPattern pattern("x[\xFE-b]", false);
    ASSERT_TRUE(pattern.GetProgram()->IsCompiled());
    EXPECT_TRUE(pattern.Match("xa"));
    EXPECT_TRUE(pattern.Match("x\xFF"));
    EXPECT_TRUE(pattern.Match("x\x01"));
    EXPECT_FALSE(pattern.Match("xc"));
    EXPECT_TRUE(pattern.Match("x\xFE"));
    EXPECT_FALSE(pattern.Match("x\xFD"));
}

// --- Ignore-case rewrite ---------------------------------------------------

struct IgnoreCaseCase
{
    const char *name;
    const char *pattern;
    // A pattern that, compiled with case respected, must give the same bytes as the other one
    // compiled with case ignored.
    const char *sameAs;
};

// Only letters outside sets are widened, so "x[a]y" with case ignored accepts "Xay" but not "XAy".
// The rewrite works on the pattern text before it is compiled and does not treat a backslash
// specially: in the last row the backslash ends up in front of the new bracket.
const IgnoreCaseCase kIgnoreCaseCases[] = {
    {"LettersBecomeSets", "Ab", "[Aa][Bb]"},
    {"SetKeepsItsCase", "[ab]", "[ab]"},
    {"OnlyLettersOutsideSets", "x[a]y", "[Xx][a][Yy]"},
    {"OtherCharactersStay", "1.-", "1.-"},
    {"EscapedLetterIsRewrittenToo", R"(\q)", R"(\[Qq])"},
};

void PrintTo(const IgnoreCaseCase &row, std::ostream *os)
{
    *os << row.name;
}

class IgnoreCase : public testing::TestWithParam<IgnoreCaseCase>
{
};

TEST_P(IgnoreCase, CompilesLikeTheRewrite)
{
    const IgnoreCaseCase &row = GetParam();
    CRegProgram folded(row.pattern, true);
    CRegProgram plain(row.sameAs, false);
    ASSERT_TRUE(folded.IsCompiled()) << folded.GetError();
    EXPECT_EQ(HexDump(ProgramBytes(folded)), HexDump(ProgramBytes(plain)));
}

INSTANTIATE_TEST_SUITE_P(Regex, IgnoreCase, testing::ValuesIn(kIgnoreCaseCases),
                         named_rows::RowName());

TEST(RegCompile, IgnoreCaseMatchesEitherCase)
{
    CRegPattern pattern("callsigned", true);
    // The match need not begin at the start of the subject: here it begins at the second
    // character.
    EXPECT_TRUE(pattern.Match("[CALLSIGNED("));
    EXPECT_TRUE(pattern.Match("CallSigned"));
    // The same word with the flag off shows that the flag, not the matcher, makes the case
    // irrelevant.
    CRegPattern exact("callsigned", false);
    EXPECT_FALSE(exact.Match("CallSigned"));
}

// --- Start character, anchored flag, must string ---------------------------

struct StartCase
{
    const char *name;
    const char *pattern;
    // The one character that a match has to begin with, or 0 if the compiler settles on none, as
    // for "a|b", where either letter may come first.
    char startChar;
    bool anchored;
    const char *must; // nullptr for none
};

// In these rows a must string appears only where the pattern begins with a repetition, so "[ab]c"
// has none despite its literal. Literals inside a group are passed over: "(ab)+c" gives "c", not
// the longer "ab". Otherwise the longest run counts, "cde" over "ab" in "x*ab.cde", and of two
// equally long runs the later one.
const StartCase kStartCases[] = {
    {"LiteralFirst", "ab*c", 'a', false, nullptr},
    {"TwoAlternatives", "a|b", 0, false, nullptr},
    {"Anchored", "^ab", 0, true, nullptr},
    {"RepeatedGroupFirst", "(ab)+c", 0, false, "c"},
    {"RepeatWithoutLiteral", "x*", 0, false, nullptr},
    {"LongestLiteralWins", "x*ab.cde", 0, false, "cde"},
    {"LaterOfEqualLengthWins", "x*abc.def", 0, false, "def"},
    {"GroupStartingWithStar", "(a*)bc", 0, false, "bc"},
    {"SetFirst", "[ab]c", 0, false, nullptr},
    {"EventPattern", kEventPattern, '[', false, nullptr},
};

void PrintTo(const StartCase &row, std::ostream *os)
{
    *os << row.name;
}

class StartInformation : public testing::TestWithParam<StartCase>
{
};

TEST_P(StartInformation, IsFound)
{
    const StartCase &row = GetParam();
    CRegProgram program(row.pattern, false);
    ASSERT_TRUE(program.IsCompiled()) << program.GetError();
    EXPECT_EQ(program.GetStartChar(), row.startChar);
    EXPECT_EQ(program.IsAnchored(), row.anchored);
    if (row.must == nullptr) {
        EXPECT_EQ(program.GetMust(), nullptr);
    } else {
        // Has to be an assertion, since the checks after it compare and order the pointer.
        ASSERT_NE(program.GetMust(), nullptr);
        EXPECT_STREQ(program.GetMust(), row.must);
        // The must string lies inside the program bytes.
        EXPECT_GT(program.GetMust(), program.GetProgram());
        // As a pointer into the program, the must string is valid only as long as the program
        // object is.
        EXPECT_LT(program.GetMust(), program.GetProgram() + program.GetSize());
    }
}

INSTANTIATE_TEST_SUITE_P(Regex, StartInformation, testing::ValuesIn(kStartCases),
                         named_rows::RowName());

// --- Compile errors --------------------------------------------------------

struct ErrorCase
{
    const char *name;
    const char *pattern;
    int code;
};

// The codes tell similar mistakes apart. A repeat sign with nothing before it is 21, one directly
// after another repeat sign is 17, and a star or plus on something that can match nothing is 16,
// because such a loop could go round without advancing. Range ends are compared as signed bytes:
// in "[a-\xE4]" the upper end is -28, below 'a' (97), so the range counts as reversed just like
// "[c-a]".
const ErrorCase kErrorCases[] = {
    {"RepeatAtStart", "*a", 21},
    {"RepeatAfterBar", "a|*b", 21},
    {"RepeatAtGroupStart", "(+a)", 21},
    {"NestedRepeat", "a**", 17},
    {"NestedOptional", "a+?", 17},
    {"UnterminatedGroup", "(a", 13},
    {"UnmatchedClose", "a)", 14},
    {"UnmatchedBracket", "[a", 19},
    {"UnmatchedBracketAfterDash", "[a-", 19},
    {"TrailingBackslash", "a\\", 22},
    {"LoneBackslash", "\\", 22},
    {"TenthGroupSideBySide", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", 12},
    {"TenthGroupNested", "((((((((((a))))))))))", 12},
    {"StarOnEmptyGroup", "()*", 16},
    {"StarOnLineStart", "^*", 16},
    {"PlusOnLineEnd", "$+", 16},
    {"StarOnWordStart", "\\<*", 16},
    {"StarOnOptionalGroup", "(a?)*", 16},
    {"StarOnGroupWithEmptyAlternative", "(a|)*", 16},
    {"ReversedRange", "[c-a]", 18},
    {"RangeUpToHighByte", "[a-\xE4]", 18},
};

void PrintTo(const ErrorCase &row, std::ostream *os)
{
    *os << row.name;
}

class CompileError : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(CompileError, IsReportedWithItsMessage)
{
    const ErrorCase &row = GetParam();
    CRegProgram program(row.pattern, false);
    EXPECT_FALSE(program.IsCompiled());
    // Comparing with the looked-up text pins the code; the wording itself is checked by
    // IsTheTableText.
    EXPECT_EQ(program.GetError(), CRegErrorHandler::LookUpError(row.code));
}

INSTANTIATE_TEST_SUITE_P(Regex, CompileError, testing::ValuesIn(kErrorCases),
                         named_rows::RowName());

TEST(RegCompile, WithoutPatternFailsWithCodeTen)
{
    CRegProgram program(nullptr, false);
    EXPECT_FALSE(program.IsCompiled());
    EXPECT_EQ(program.GetError(), "NULL argument to regcomp");
    // Ignoring case means rewriting the pattern first, so a null pattern has to be caught on that
    // path too.
    CRegProgram folded(nullptr, true);
    EXPECT_EQ(folded.GetError(), "NULL argument to regcomp");
}

TEST(RegCompile, SyntaxErrorAllocatesNoProgram)
{
    CRegProgram program("(a", false);
    // A rejected pattern leaves a null pointer and size 0, so callers must check IsCompiled before
    // they read the program.
    EXPECT_EQ(program.GetProgram(), nullptr);
    EXPECT_EQ(program.GetSize(), 0);
}

TEST(RegCompile, NineGroupsCompile)
{
    // Nine groups are the most that compile, side by side or nested; the tenth is refused with
    // code 12 in the table of errors.
    EXPECT_TRUE(CRegProgram("(a)(b)(c)(d)(e)(f)(g)(h)(i)", false).IsCompiled());
    EXPECT_TRUE(CRegProgram("(((((((((a)))))))))", false).IsCompiled());
}

TEST(RegCompile, OptionalMayBeEmpty)
{
    // A question mark tries its operand at most once, so an empty operand cannot loop. That is why
    // "()?" compiles while "()*" is refused with code 16.
    EXPECT_TRUE(CRegProgram("()?", false).IsCompiled());
    EXPECT_TRUE(CRegProgram("(^)?a", false).IsCompiled());
}

// A literal of n characters needs n + 11 bytes; links are signed 16-bit.
TEST(RegCompile, ProgramSizeLimit)
{
    // 32755 characters and 11 bytes around them make 32766. One character more makes 32767, which
    // is already refused although a signed 16-bit number could still hold it.
    const std::string largest(32755, 'a');
    CRegProgram fits(largest.c_str(), false);
    EXPECT_TRUE(fits.IsCompiled());
    EXPECT_EQ(fits.GetSize(), 32766);

    const std::string tooBig(32756, 'a');
    CRegProgram big(tooBig.c_str(), false);
    EXPECT_FALSE(big.IsCompiled());
    EXPECT_EQ(big.GetError(), "regexp too big");
    // A program that is too big is treated like a syntax error: nothing is left to read.
    EXPECT_EQ(big.GetProgram(), nullptr);
}

TEST(RegCompile, HugeRangesAreCountedNotOverflowed)
{
    std::string pattern;
    // Each set is written with 5 characters but holds 127 members. The pattern is thus only 1500
    // characters long, yet its sets need 38100 bytes for their members alone, so the limit has to
    // be applied to the expanded size.
    for (int i = 0; i < 300; ++i)
        pattern += "[\x01-\x7F]";
    CRegProgram program(pattern.c_str(), false);
    EXPECT_FALSE(program.IsCompiled());
    EXPECT_EQ(program.GetError(), "regexp too big");
}

// --- The table of messages -------------------------------------------------

struct MessageCase
{
    int code;
    const char *message;
};

// Codes 1 to 26 have their own text. The last three rows take the values just outside, 0 and 27,
// and a negative one, which must all give the fallback text instead of reading beyond the table.
const MessageCase kMessages[] = {
    {1, "NULL argument to regexec"},
    {2, "corrupted regexp"},
    {3, "regexp corruption"},
    {4, "corrupted pointers"},
    {5, "internal error: bad call of regrepeat"},
    {6, "corrupted opcode"},
    {7, "NULL parm to regsub"},
    {8, "damaged regexp fed to regsub"},
    {9, "damaged match string"},
    {10, "NULL argument to regcomp"},
    {11, "regexp too big"},
    {12, "too many ()"},
    {13, "unterminated ()"},
    {14, "unmatched ()"},
    {15, "internal error: junk on end"},
    {16, "*+ operand could be empty"},
    {17, "nested *?+"},
    {18, "invalid [] range"},
    {19, "unmatched []"},
    {20, "internal error: \\0|) unexpected"},
    {21, "?+* follows nothing"},
    {22, "trailing \\"},
    {23, "internal error: strcspn 0"},
    {24, "NULL regexp"},
    {25, "internal error: recursion too deep"},
    {26, "internal error: too much backtracking"},
    {0, "Unknown error"},
    {27, "Unknown error"},
    {-1, "Unknown error"},
};

// These rows have no name, so the code identifies them in a failure message.
void PrintTo(const MessageCase &row, std::ostream *os)
{
    *os << row.code;
}

class ErrorMessage : public testing::TestWithParam<MessageCase>
{
};

TEST_P(ErrorMessage, IsTheTableText)
{
    CRegErrorHandler handler;
    handler.SetError(GetParam().code);
    EXPECT_EQ(handler.GetError(), GetParam().message);
    // The same handler is used again to show that clearing removes an error set earlier, whatever
    // its code was.
    handler.ClearError();
    EXPECT_FALSE(handler.HasError());
}

INSTANTIATE_TEST_SUITE_P(Regex, ErrorMessage, testing::ValuesIn(kMessages),
                         [](const auto &paramInfo) {
                             const int code = paramInfo.param.code;
                             // A minus sign is not allowed in a test name, so -1 becomes
                             // "Negative". A second negative row would get the same name and clash
                             // with it.
                             return code < 0 ? std::string("Negative") : "Code" + std::to_string(code);
                         });

} // namespace
