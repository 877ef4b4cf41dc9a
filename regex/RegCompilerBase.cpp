/*
 * Parses a pattern by recursive descent, from alternation through branch and piece to atom, and
 * emits nodes as it reads. All levels advance one shared cursor and pass flags upwards, which
 * decide whether and how a construct may be repeated. A null return means that the error is set
 * and ends the parse at once, so EmitNode must not return null in either pass. A repetition
 * operator is seen only after its operand is emitted, hence the nodes inserted in front of it.
 */
#include "regex/RegCompilerBase.h"

namespace {

constexpr int kMaxGroupNumber = 9;

bool IsRepeatOperator(char c)
{
    return c == '*' || c == '+' || c == '?';
}

// Characters that end a literal run without being part of it.
bool EndsLiteralRun(char c)
{
    switch (c) {
    case '\0':
    case '\n':
    case '$':
    case '(':
    case ')':
    case '.':
    case '[':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

} // namespace

CRegCompilerBase::CRegCompilerBase(const char *pattern)
    : m_pParse(pattern)
{
}

char *CRegCompilerBase::ParseAlternation(bool group, int &flags)
{
    // Width is assumed until one alternative lacks it: (a|) has an empty one, so (a|)* is refused.
    flags = HasWidth;
    int groupNumber = 0;
    char *result = nullptr;
    if (group) {
        if (m_nNextGroup > kMaxGroupNumber) {
            SetError(TooManyGroups);
            return nullptr;
        }
        // Taken before the inner parse, so groups count by their opening parenthesis: in ((a)b)
        // the outer one is 1, the inner one 2.
        groupNumber = m_nNextGroup++;
        result = EmitNode(Open + groupNumber);
    }

    auto takeBranchFlags = [&flags](int branchFlags) {
        if (!(branchFlags & HasWidth))
            flags &= ~HasWidth;
        flags |= branchFlags & StartsWithRepeat;
    };

    int branchFlags = 0;
    char *branch = ParseBranch(branchFlags);
    if (branch == nullptr)
        return nullptr;
    if (result != nullptr)
        SetTail(result, branch);
    else
        result = branch;
    takeBranchFlags(branchFlags);

    while (*m_pParse == '|') {
        ++m_pParse;
        branch = ParseBranch(branchFlags);
        if (branch == nullptr)
            return nullptr;
        SetTail(result, branch);
        takeBranchFlags(branchFlags);
    }

    // Every alternative ends at the closing node.
    char *closing = EmitNode(group ? Close + groupNumber : End);
    SetTail(result, closing);
    // The chain also holds the opening and closing nodes; SetOperandTail acts on Branch nodes
    // alone, so these pass unchanged.
    for (char *node = result; node != nullptr; node = NextNode(node))
        SetOperandTail(node, closing);

    if (group) {
        if (*m_pParse != ')') {
            SetError(UnterminatedGroup);
            return nullptr;
        }
        ++m_pParse;
    } else if (*m_pParse != '\0') {
        SetError(*m_pParse == ')' ? UnmatchedClose : JunkOnEnd);
        return nullptr;
    }
    return result;
}

char *CRegCompilerBase::ParseBranch(int &flags)
{
    flags = 0;
    char *result = EmitNode(Branch);
    char *previous = nullptr;
    while (*m_pParse != '\0' && *m_pParse != '|' && *m_pParse != ')') {
        int pieceFlags = 0;
        char *piece = ParsePiece(pieceFlags);
        if (piece == nullptr)
            return nullptr;
        // One consuming piece gives the whole branch width, but only the first piece can make it
        // start with a repeat: a*b has both flags.
        flags |= pieceFlags & HasWidth;
        if (previous == nullptr)
            flags |= pieceFlags & StartsWithRepeat;
        else
            SetTail(previous, piece);
        previous = piece;
    }
    // A Branch needs an operand even when the alternative is empty, or there would be nothing to
    // link to the closing node.
    if (previous == nullptr)
        EmitNode(Nothing);
    return result;
}

char *CRegCompilerBase::ParsePiece(int &flags)
{
    int atomFlags = 0;
    char *atom = ParseAtom(atomFlags);
    if (atom == nullptr)
        return nullptr;
    const char op = *m_pParse;
    if (!IsRepeatOperator(op)) {
        flags = atomFlags;
        return atom;
    }
    // A loop over something that can match the empty string would never end.
    if (!(atomFlags & HasWidth) && op != '?') {
        SetError(EmptyRepeatOperand);
        return nullptr;
    }
    // These flags describe the repeated piece, not its atom: a+ keeps the width, while a* and a?
    // lose it.
    flags = op == '*' ? StartsWithRepeat : op == '+' ? (HasWidth | StartsWithRepeat) : 0;

    if (op == '*' && (atomFlags & Simple)) {
        InsertNode(Star, atom);
    } else if (op == '*') {
        // Branch(atom, Back to the Branch) | Branch(Nothing)
        InsertNode(Branch, atom);
        // The order matters: the operand must end in Back before the next line runs, because that
        // line follows the chain to its last node and links it to the Branch.
        SetOperandTail(atom, EmitNode(Back));
        SetOperandTail(atom, atom);
        SetTail(atom, EmitNode(Branch));
        // The loop's exit, and the chain's end to which the following piece is linked.
        SetTail(atom, EmitNode(Nothing));
    } else if (op == '+' && (atomFlags & Simple)) {
        InsertNode(Plus, atom);
    } else if (op == '+') {
        // atom, then Branch(Back to atom) | Branch(Nothing)
        char *loop = EmitNode(Branch);
        SetTail(atom, loop);
        // Back directly follows the loop Branch and so becomes its operand; the atom stays where
        // it is, since it must match once before the choice.
        SetTail(EmitNode(Back), atom);
        SetTail(loop, EmitNode(Branch));
        SetTail(atom, EmitNode(Nothing));
    } else {
        // Branch(atom) | Branch(Nothing)
        InsertNode(Branch, atom);
        SetTail(atom, EmitNode(Branch));
        // Serves twice: as the operand of the empty Branch and as the point where both
        // alternatives meet.
        char *nothing = EmitNode(Nothing);
        SetTail(atom, nothing);
        SetOperandTail(atom, nothing);
    }

    ++m_pParse;
    // A second operator is an error, so a+? is refused rather than read as a lazy repeat.
    if (IsRepeatOperator(*m_pParse)) {
        SetError(NestedRepeat);
        return nullptr;
    }
    return atom;
}

char *CRegCompilerBase::ParseAtom(int &flags)
{
    flags = 0;
    const char *start = m_pParse;
    const char c = *m_pParse;
    // ParseBranch stops at these characters before it asks for a piece.
    if (c == '\0' || c == '|' || c == ')') {
        SetError(UnexpectedAtomEnd);
        return nullptr;
    }
    ++m_pParse;
    switch (c) {
    case '^':
        return EmitNode(LineStart);
    case '$':
        return EmitNode(LineEnd);
    case '.':
        flags = HasWidth | Simple;
        return EmitNode(Any);
    case '[':
        return ParseSet(flags);
    case '(': {
        int groupFlags = 0;
        char *node = ParseAlternation(true, groupFlags);
        if (node == nullptr)
            return nullptr;
        // A group is not Simple, because even (a) is several nodes; (a)* therefore takes the
        // Branch loop, not Star.
        flags = groupFlags & (HasWidth | StartsWithRepeat);
        return node;
    }
    case '*':
    case '+':
    case '?':
        SetError(RepeatFollowsNothing);
        return nullptr;
    case '\\': {
        const char escaped = *m_pParse;
        if (escaped == '\0') {
            SetError(TrailingBackslash);
            return nullptr;
        }
        ++m_pParse;
        if (escaped == '<')
            return EmitNode(WordStart);
        if (escaped == '>')
            return EmitNode(WordEnd);
        return ParseLiteralRun(start, escaped, flags);
    }
    default:
        return ParseLiteralRun(start, c, flags);
    }
}

char *CRegCompilerBase::ParseSet(int &flags)
{
    char *node = nullptr;
    if (*m_pParse == '^') {
        node = EmitNode(AnyBut);
        ++m_pParse;
    } else {
        node = EmitNode(AnyOf);
    }
    // In first place these two are plain members: []a] holds ']' and 'a'.
    if (*m_pParse == ']' || *m_pParse == '-')
        EmitByte(*m_pParse++);

    for (;;) {
        const char c = *m_pParse;
        if (c == '\0' || c == ']') {
            EmitByte('\0');
            if (c == '\0') {
                SetError(UnmatchedBracket);
                return nullptr;
            }
            ++m_pParse;
            flags = HasWidth | Simple;
            return node;
        }
        // Before the closing bracket '-' is a plain member, so [a-] holds 'a' and '-'.
        if (c == '-' && m_pParse[1] != ']' && m_pParse[1] != '\0') {
            // A range; its first character is already a member.
            const int first = static_cast<signed char>(m_pParse[-1]);
            // Bytes from 0x80 up count as negative and sort below ASCII: a range from 0xE0 to 'z'
            // runs through 0, and one from 'a' to 0xE0 is invalid.
            const int last = static_cast<signed char>(m_pParse[1]);
            if (first > last) {
                SetError(InvalidRange);
                return nullptr;
            }
            // A NUL inside the set would end it early and drop the members
            // after it; no subject character can be NUL anyway.
            for (int value = first + 1; value <= last; ++value) {
                if (value != 0)
                    EmitByte(static_cast<char>(value));
            }
            m_pParse += 2;
            continue;
        }
        EmitByte(c);
        ++m_pParse;
    }
}

// A run of ordinary characters becomes one Exactly node. A character that a
// repetition operator follows is given back unless it is the first of the run,
// so that the operator applies to it alone.
char *CRegCompilerBase::ParseLiteralRun(const char *characterStart, char character, int &flags)
{
    char *node = EmitNode(Exactly);
    int taken = 0;
    bool gaveBack = false;
    // One character is held back until the next is seen. In abc* the run emits "ab", meets '*'
    // while holding 'c' and returns the cursor to 'c', which then becomes an atom of its own.
    for (;;) {
        const char following = *m_pParse;
        if (EndsLiteralRun(following)) {
            EmitByte(character);
            ++taken;
            break;
        }
        if (IsRepeatOperator(following)) {
            if (taken > 0) {
                m_pParse = characterStart;
                gaveBack = true;
            } else {
                EmitByte(character);
                ++taken;
            }
            break;
        }
        EmitByte(character);
        ++taken;
        if (following == '\\') {
            const char escaped = m_pParse[1];
            // The backslash is left unread, so that the next ParseAtom emits the word node or
            // reports the trailing backslash.
            if (escaped == '\0' || escaped == '<' || escaped == '>')
                break;
            // Marks the backslash, not the character behind it, so giving back restores the whole
            // escape.
            characterStart = m_pParse;
            character = escaped;
            m_pParse += 2;
        } else {
            characterStart = m_pParse;
            character = following;
            ++m_pParse;
        }
    }
    EmitByte('\0');
    flags = HasWidth;
    // Star and Plus repeat a node of one character, as in x*.
    if (taken == 1 && !gaveBack)
        flags |= Simple;
    return node;
}
