#pragma once
// The commands the paging server accepts and the calls it keeps, as the
// simulator reads them: plain C++, UTF-8 texts.
#include <cstdint>
#include <string>
#include <vector>

enum class SimCommandKind
{
    Send2,
    SignCid,
    AbortCid,
    Exit,
    Invalid,
};

struct SimCommand
{
    SimCommandKind kind = SimCommandKind::Invalid;
    std::string strArea;
    std::string strText;
    std::string strThird;
    std::int64_t nPriority = 0;
    std::string strSender;
    std::string strCallId;  // also the argument of SignCid and AbortCid
    std::string strLast;
    std::string strError;   // Invalid: why
};

// Texts are inserted into the commands without escaping, so a message text
// may itself hold "," and quotes: the fixed arguments around it decide.
SimCommand ParseSimCommand(const std::string &text);

enum class SimCallState
{
    Open,
    Signed,
    Aborted,
};

std::string SimCallStateName(SimCallState state);

class CSimCallBook
{
public:
    // A call id seen again opens its call anew. True when it was known.
    bool Open(const std::string &callId, const std::string &area, const std::string &text,
              std::int64_t priority);
    // "signed", "aborted", "unknown call", "already signed", ...
    std::string Close(const std::string &callId, SimCallState state);
    // One line per call, in the order they were first opened.
    std::vector<std::string> Describe() const;

private:
    struct Call
    {
        std::string strCallId;
        SimCallState state = SimCallState::Open;
        std::string strArea;
        std::string strText;
        std::int64_t nPriority = 0;
    };
    Call *Find(const std::string &callId);

    std::vector<Call> m_calls;
};

// Control characters shown escaped, so that every report stays on its line.
std::string EscapeForLog(const std::string &utf8);
