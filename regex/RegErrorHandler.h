#pragma once
// One error text of the regular-expression engine, set from the engine's
// table of codes and messages.
#include <string>

class CRegErrorHandler
{
public:
    // Codes of the engine's table. Codes 6 to 9 and 23 are in the table but
    // never raised.
    enum ErrorCode {
        NullSubject = 1,
        CorruptedProgram = 2,
        InvalidOpcode = 3,
        MissingNextNode = 4,
        BadRepeatOperand = 5,
        NullPattern = 10,
        ProgramTooBig = 11,
        TooManyGroups = 12,
        UnterminatedGroup = 13,
        UnmatchedClose = 14,
        JunkOnEnd = 15,
        EmptyRepeatOperand = 16,
        NestedRepeat = 17,
        InvalidRange = 18,
        UnmatchedBracket = 19,
        UnexpectedAtomEnd = 20,
        RepeatFollowsNothing = 21,
        TrailingBackslash = 22,
        NullRecord = 24,
        // The matcher gives up instead of overflowing the stack or running
        // without bound on hostile subjects.
        RecursionTooDeep = 25,
        TooMuchBacktracking = 26,
    };

    // The message of a code; "Unknown error" for a code the table lacks.
    static const char *LookUpError(int code);

    void SetError(int code);
    void SetErrorText(const std::string &text);
    void ClearError();
    const std::string &GetError() const;
    bool HasError() const;

private:
    std::string m_strError;
};
