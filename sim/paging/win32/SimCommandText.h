#pragma once
// The calls the simulated server keeps, and its log's escaping: plain C++,
// UTF-8 texts.
#include "sim/paging/shared/SimCommandGrammar.h"

#include <cstdint>
#include <string>
#include <vector>

// The commands themselves: the grammar both simulators share.
using SimCommandKind = simcore::CommandKind;
using SimCommand = simcore::Command;

inline SimCommand ParseSimCommand(const std::string &text) { return simcore::ParseCommand(text); }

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
