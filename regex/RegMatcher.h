#pragma once
// The backtracking walk over a compiled program for one Execute. It writes
// the group positions of a successful walk into the record on the way back,
// so the innermost (last) pass of a repeated group is the one that stays.
#include "regex/RegMatchLimits.h"
#include "regex/RegMatchMemo.h"
#include "regex/RegProgramAccessor.h"

#include <cstddef>
#include <memory>

class CRegProgram;

class CRegMatcher : public CRegProgramAccessor
{
public:
    // The record must hold a compiled program; the subject must not be null.
    CRegMatcher(CRegProgram &record, const char *subject,
                const CRegMatchLimits &limits = CRegMatchLimits());
    ~CRegMatcher();
    CRegMatcher(const CRegMatcher &) = delete;
    CRegMatcher &operator=(const CRegMatcher &) = delete;

    // Clears all groups and walks the program from position; on success
    // group 0 is the match.
    bool TryAt(const char *position);

    // True once a limit was reached: every walk fails from then on and the
    // error text says which limit.
    bool GaveUp() const;

private:
    // One-character operand of Star or Plus, prepared once per repetition.
    struct RepeatOperand
    {
        int opcode = 0;
        const char *set = nullptr;
        char literal = 0;
    };

    // What a Star or Plus knows of the literal that the rest of the walk
    // must meet first.
    struct Lookahead
    {
        // First character of a literal right behind the repetition; positions
        // without it are passed without a walk, in the plain walk too. 0: none.
        char direct = 0;
        // The whole literal, also one behind group marks (and Nothing nodes
        // or a lone alternative); nullptr: none.
        const char *literal = nullptr;
        // Steps and nested calls of the walk that a skipped try saves.
        long long steps = 0;
        int calls = 0;
    };

    // Walks from node at the current input position.
    bool MatchNodes(const char *node);
    bool WalkFrom(const char *node);
    bool MatchAlternatives(const char *node);
    bool MatchRepeat(const char *node, const char *next);
    bool MatchRepeatWithMemo(const char *node, const RepeatOperand &operand,
                             const char *next, const Lookahead &ahead, int minimum);
    // Tries the rest of the walk from the positions high down to low.
    bool BackOff(std::size_t high, std::size_t low, const char *next, const Lookahead &ahead);
    Lookahead FindLookahead(const char *next) const;
    // Whether tries that the literal rules out may be skipped, steps being
    // the work they would have counted: only when the walks they save would
    // have met no bound and no memo.
    bool CanSkip(const Lookahead &ahead, long long steps) const;
    bool MatchGroupMark(int opcode, const char *next);

    bool PrepareOperand(const char *node, RepeatOperand &operand);
    bool OperandMatches(const RepeatOperand &operand, const char *position) const;
    // Length of the run of characters from the current position that the
    // operand matches; the position does not move.
    int CountRepeat(const RepeatOperand &operand) const;
    bool IsNodeInProgram(const char *node) const;
    // Adds work; false once the budget is spent.
    bool CountSteps(long long steps);
    bool CheckLimits();
    void UpdateNextCheck();
    void GiveUp(int code);
    std::size_t PositionOf(const char *position) const;

    const char *m_pInput;
    const char *m_pSubject;
    const char **m_pGroupStart;
    const char **m_pGroupEnd;

    const char *m_pProgram;
    const char *m_pProgramEnd;
    const char *m_pSubjectEnd;
    CRegMatchLimits m_limits;
    int m_nDepth = 0;
    long long m_nSteps = 0;
    long long m_nMaxSteps;
    long long m_nMemoAfter;
    // Steps at which CheckLimits has something to do next.
    long long m_nNextCheck = 0;
    bool m_bProgramEnds = false;
    bool m_bGaveUp = false;
    std::unique_ptr<CRegMatchMemo> m_pMemo;
};
