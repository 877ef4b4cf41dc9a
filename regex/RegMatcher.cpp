#include "regex/RegMatcher.h"

#include "regex/RegProgram.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

bool IsWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Nodes a repetition looks past for the literal behind it; group marks come
// in pairs, so this covers a few nested or adjacent groups.
constexpr int kMaxLookPast = 8;

bool LiteralAt(const char *literal, const char *input)
{
    while (*literal != '\0' && *literal == *input) {
        ++literal;
        ++input;
    }
    return *literal == '\0';
}

long long Saturate(long long base, long long perChar, std::size_t positions)
{
    const auto count = static_cast<long long>(positions);
    if (perChar > 0 && count > (LLONG_MAX - base) / perChar)
        return LLONG_MAX;
    return base + perChar * count;
}

} // namespace

CRegMatcher::CRegMatcher(CRegProgram &record, const char *subject, const CRegMatchLimits &limits)
    : m_pInput(subject)
    , m_pSubject(subject)
    , m_pGroupStart(record.m_pGroupStart)
    , m_pGroupEnd(record.m_pGroupEnd)
    , m_pProgram(record.m_pProgram.get())
    , m_pProgramEnd(record.m_pProgram.get() + record.m_nSize)
    , m_pSubjectEnd(subject + std::strlen(subject))
    , m_limits(limits)
{
    const std::size_t positions = PositionOf(m_pSubjectEnd) + 1;
    m_nMaxSteps = Saturate(limits.nStepBase, limits.nStepsPerChar, positions);
    m_nMemoAfter = Saturate(limits.nMemoAfterBase, limits.nMemoAfterPerChar, positions);
    UpdateNextCheck();
    // The compiler always ends a program with the End node, whose bytes are
    // zero; with that NUL in place no scan of an operand can leave the program.
    m_bProgramEnds = record.m_nSize >= 1 + 3 * NodeHeaderSize && m_pProgramEnd[-1] == '\0';
}

CRegMatcher::~CRegMatcher() = default;

bool CRegMatcher::GaveUp() const
{
    return m_bGaveUp;
}

bool CRegMatcher::TryAt(const char *position)
{
    m_pInput = position;
    for (int n = 0; n < CRegProgram::GroupCount; ++n) {
        m_pGroupStart[n] = nullptr;
        m_pGroupEnd[n] = nullptr;
    }
    if (!m_bProgramEnds) {
        SetError(InvalidOpcode);
        return false;
    }
    if (!MatchNodes(m_pProgram + 1))
        return false;
    m_pGroupStart[0] = position;
    m_pGroupEnd[0] = m_pInput;
    return true;
}

bool CRegMatcher::MatchNodes(const char *node)
{
    if (m_bGaveUp)
        return false;
    if (node == nullptr) {
        SetError(MissingNextNode);
        return false;
    }
    const int key = static_cast<int>(node - m_pProgram);
    const std::size_t entry = PositionOf(m_pInput);
    if (m_pMemo && m_pMemo->IsFailed(key, entry))
        return false;
    if (m_nDepth >= m_limits.nMaxDepth) {
        GiveUp(RecursionTooDeep);
        return false;
    }
    ++m_nDepth;
    const bool matched = WalkFrom(node);
    --m_nDepth;
    if (!matched && !m_bGaveUp && m_pMemo)
        m_pMemo->MarkFailed(key, entry);
    return matched;
}

bool CRegMatcher::WalkFrom(const char *node)
{
    while (node != nullptr) {
        if (!IsNodeInProgram(node)) {
            SetError(MissingNextNode);
            return false;
        }
        if (!CountSteps(1))
            return false;
        const char *next = NextNode(node);
        const int opcode = OpcodeOf(node);
        switch (opcode) {
        case End:
            return true;
        case LineStart:
            if (m_pInput != m_pSubject)
                return false;
            break;
        case LineEnd:
            if (*m_pInput != '\0')
                return false;
            break;
        case Any:
            if (*m_pInput == '\0')
                return false;
            ++m_pInput;
            break;
        case AnyOf:
        case AnyBut: {
            if (*m_pInput == '\0')
                return false;
            const bool inSet = std::strchr(OperandOf(node), *m_pInput) != nullptr;
            if (inSet != (opcode == AnyOf))
                return false;
            ++m_pInput;
            break;
        }
        case Exactly: {
            // The first character decides most tries; the rest is compared
            // up to the operand's NUL, which a shorter subject cannot match.
            const char *expected = OperandOf(node);
            if (*expected != *m_pInput)
                return false;
            const char *input = m_pInput;
            while (*expected != '\0' && *expected == *input) {
                ++expected;
                ++input;
            }
            if (*expected != '\0')
                return false;
            m_pInput = input;
            break;
        }
        case Nothing:
        case Back:
            break;
        case Branch:
            if (next != nullptr && IsNodeInProgram(next) && OpcodeOf(next) == Branch)
                return MatchAlternatives(node);
            // The only alternative left: no need to recurse.
            next = OperandOf(node);
            break;
        case Star:
        case Plus:
            return MatchRepeat(node, next);
        case WordStart:
            if (!IsWordChar(*m_pInput))
                return false;
            if (m_pInput > m_pSubject && IsWordChar(m_pInput[-1]))
                return false;
            break;
        case WordEnd:
            if (IsWordChar(*m_pInput))
                return false;
            break;
        default:
            if (IsOpen(opcode) || IsClose(opcode))
                return MatchGroupMark(opcode, next);
            SetError(InvalidOpcode);
            return false;
        }
        node = next;
    }
    SetError(MissingNextNode);
    return false;
}

bool CRegMatcher::MatchAlternatives(const char *node)
{
    const char *saved = m_pInput;
    do {
        if (MatchNodes(OperandOf(node)))
            return true;
        if (m_bGaveUp)
            return false;
        m_pInput = saved;
        node = NextNode(node);
    } while (node != nullptr && IsNodeInProgram(node) && OpcodeOf(node) == Branch);
    return false;
}

bool CRegMatcher::MatchGroupMark(int opcode, const char *next)
{
    const char *saved = m_pInput;
    if (!MatchNodes(next))
        return false;
    const bool open = IsOpen(opcode);
    const int group = open ? opcode - Open : opcode - Close;
    const char **slot = open ? &m_pGroupStart[group] : &m_pGroupEnd[group];
    if (*slot == nullptr)
        *slot = saved;
    return true;
}

bool CRegMatcher::MatchRepeat(const char *node, const char *next)
{
    RepeatOperand operand;
    if (!PrepareOperand(OperandOf(node), operand))
        return false;
    const Lookahead ahead = FindLookahead(next);
    const int minimum = OpcodeOf(node) == Star ? 0 : 1;
    if (m_pMemo)
        return MatchRepeatWithMemo(node, operand, next, ahead, minimum);

    const std::size_t start = PositionOf(m_pInput);
    const int count = CountRepeat(operand);
    if (!CountSteps(count))
        return false;
    return BackOff(start + static_cast<std::size_t>(count), start + static_cast<std::size_t>(minimum),
                   next, ahead);
}

// The same search as the counted loop, in the same order, but positions of
// the run from which the rest of the program is already known to fail are
// skipped. Such a position t fails for every later start in the same run
// too, since the run from a later start ends at the same place.
bool CRegMatcher::MatchRepeatWithMemo(const char *node, const RepeatOperand &operand,
                                      const char *next, const Lookahead &ahead, int minimum)
{
    const int loopKey = static_cast<int>(node - m_pProgram) + 1; // never a node
    const std::size_t start = PositionOf(m_pInput);
    if (minimum == 1 && !OperandMatches(operand, m_pInput))
        return false;
    const std::size_t low = start + static_cast<std::size_t>(minimum);

    // Scan the run up to its end or the first position known to fail.
    std::size_t high = low;
    bool stoppedAtFailure = false;
    for (;;) {
        if (m_pMemo->IsFailed(loopKey, high)) {
            stoppedAtFailure = true;
            break;
        }
        if (!OperandMatches(operand, m_pSubject + high))
            break;
        ++high;
        if (!CountSteps(1))
            return false;
    }
    if (stoppedAtFailure) {
        if (high == low)
            return false;
        --high;
    }

    if (BackOff(high, low, next, ahead))
        return true;
    if (!m_bGaveUp)
        m_pMemo->MarkFailedRange(loopKey, low, high);
    return false;
}

bool CRegMatcher::BackOff(std::size_t high, std::size_t low, const char *next, const Lookahead &ahead)
{
    const char first = ahead.literal != nullptr ? *ahead.literal : ahead.direct;
    // What a position without the first character costs: one step of this
    // loop, plus the walk that would have found the literal missing.
    const long long passCost = ahead.direct != '\0' ? 1 : 1 + ahead.steps;
    std::size_t position = high + 1; // the positions below are left to try
    // A run without the first character that could not be skipped whole
    // reaches down to here; it is tried one position after the other and
    // not scanned again.
    std::size_t runTriedSingly = SIZE_MAX;
    while (position > low) {
        if (first != '\0' && position <= runTriedSingly && m_pSubject[position - 1] != first) {
            std::size_t stop = position - 1;
            while (stop > low && m_pSubject[stop - 1] != first)
                --stop;
            const auto passed = static_cast<long long>(position - stop);
            if (ahead.direct != '\0' || CanSkip(ahead, passed * passCost)) {
                if (!CountSteps(passed * passCost))
                    return false;
                m_pInput = m_pSubject + stop;
                position = stop;
                continue;
            }
            runTriedSingly = stop;
        }
        --position;
        if (!CountSteps(1))
            return false;
        m_pInput = m_pSubject + position;
        if (ahead.direct != '\0' && *m_pInput != ahead.direct)
            continue;
        if (ahead.literal != nullptr && !LiteralAt(ahead.literal, m_pInput) && CanSkip(ahead, ahead.steps)) {
            m_nSteps += ahead.steps;
            continue;
        }
        if (MatchNodes(next))
            return true;
        if (m_bGaveUp)
            return false;
    }
    return false;
}

CRegMatcher::Lookahead CRegMatcher::FindLookahead(const char *next) const
{
    Lookahead ahead;
    if (next != nullptr && IsNodeInProgram(next) && OpcodeOf(next) == Exactly)
        ahead.direct = *OperandOf(next);
    if (!m_limits.bLookPastGroups)
        return ahead;

    // Follows the nodes that the walk passes without reading a character,
    // forwards only, so a damaged program cannot lead it round in a loop.
    long long steps = 0;
    int calls = 1;
    const char *scan = next;
    for (int hop = 0; hop < kMaxLookPast; ++hop) {
        if (scan == nullptr || !IsNodeInProgram(scan))
            return ahead;
        ++steps;
        const int opcode = OpcodeOf(scan);
        const char *following = nullptr;
        if (opcode == Exactly) {
            if (*OperandOf(scan) != '\0') {
                ahead.literal = OperandOf(scan);
                ahead.steps = steps;
                ahead.calls = calls;
            }
            return ahead;
        }
        if (IsOpen(opcode) || IsClose(opcode)) {
            following = NextNode(scan);
            ++calls;
        } else if (opcode == Nothing) {
            following = NextNode(scan);
        } else if (opcode == Branch) {
            const char *alternative = NextNode(scan);
            if (alternative != nullptr && IsNodeInProgram(alternative) && OpcodeOf(alternative) == Branch)
                return ahead;
            following = OperandOf(scan);
        } else {
            return ahead;
        }
        if (following != nullptr && following <= scan)
            return ahead;
        scan = following;
    }
    return ahead;
}

bool CRegMatcher::CanSkip(const Lookahead &ahead, long long steps) const
{
    // The calls it saves would each have tested the depth, the memo and,
    // once the count reached the next check, the budget.
    return !m_pMemo && m_nDepth + ahead.calls <= m_limits.nMaxDepth && m_nNextCheck - m_nSteps > steps;
}

int CRegMatcher::CountRepeat(const RepeatOperand &operand) const
{
    if (operand.opcode == Any) {
        const std::ptrdiff_t rest = m_pSubjectEnd - m_pInput;
        return rest > INT_MAX ? INT_MAX : static_cast<int>(rest);
    }
    const char *scan = m_pInput;
    while (scan - m_pInput < INT_MAX && OperandMatches(operand, scan))
        ++scan;
    return static_cast<int>(scan - m_pInput);
}

bool CRegMatcher::PrepareOperand(const char *node, RepeatOperand &operand)
{
    if (!IsNodeInProgram(node)) {
        SetError(MissingNextNode);
        return false;
    }
    operand.opcode = OpcodeOf(node);
    switch (operand.opcode) {
    case Any:
        return true;
    case AnyOf:
    case AnyBut:
        operand.set = OperandOf(node);
        return true;
    case Exactly:
        operand.literal = *OperandOf(node);
        return true;
    default:
        // Matches nothing, so it counts as a run of length 0.
        SetError(BadRepeatOperand);
        return true;
    }
}

bool CRegMatcher::OperandMatches(const RepeatOperand &operand, const char *position) const
{
    const char c = *position;
    if (c == '\0')
        return false;
    switch (operand.opcode) {
    case Any:
        return true;
    case AnyOf:
        return std::strchr(operand.set, c) != nullptr;
    case AnyBut:
        return std::strchr(operand.set, c) == nullptr;
    case Exactly:
        return c == operand.literal;
    default:
        return false;
    }
}

bool CRegMatcher::IsNodeInProgram(const char *node) const
{
    return node > m_pProgram && m_pProgramEnd - node >= NodeHeaderSize;
}

bool CRegMatcher::CountSteps(long long steps)
{
    m_nSteps += steps;
    return m_nSteps < m_nNextCheck || CheckLimits();
}

bool CRegMatcher::CheckLimits()
{
    if (m_nSteps > m_nMaxSteps) {
        GiveUp(TooMuchBacktracking);
        return false;
    }
    if (!m_pMemo && m_limits.nMemoBytes > 0 && m_nSteps >= m_nMemoAfter) {
        // Without memory for it the match simply runs on without shortcuts.
        try {
            m_pMemo = std::make_unique<CRegMatchMemo>(static_cast<int>(m_pProgramEnd - m_pProgram),
                                                      PositionOf(m_pSubjectEnd) + 1,
                                                      m_limits.nMemoBytes);
        } catch (const std::bad_alloc &) {
            m_limits.nMemoBytes = 0;
        }
    }
    UpdateNextCheck();
    return true;
}

void CRegMatcher::UpdateNextCheck()
{
    const bool memoPending = !m_pMemo && m_limits.nMemoBytes > 0;
    m_nNextCheck = m_nMaxSteps == LLONG_MAX ? LLONG_MAX : m_nMaxSteps + 1;
    if (memoPending && m_nMemoAfter < m_nNextCheck)
        m_nNextCheck = m_nMemoAfter;
}

void CRegMatcher::GiveUp(int code)
{
    if (m_bGaveUp)
        return;
    m_bGaveUp = true;
    SetError(code);
}

std::size_t CRegMatcher::PositionOf(const char *position) const
{
    return static_cast<std::size_t>(position - m_pSubject);
}
