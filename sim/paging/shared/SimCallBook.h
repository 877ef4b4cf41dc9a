#pragma once
// The calls the simulated server knows, with their state; shared by both
// simulators: plain C++ on UTF-8 texts.
#include <cstdint>
#include <string>
#include <vector>

enum class SimCallState
{
    Open,
    Signed,
    Aborted,
};

std::string SimCallStateName(SimCallState state);

struct SimCall
{
    std::string strCallId;
    SimCallState state = SimCallState::Open;
    std::string strArea;
    std::string strText;
    std::int64_t nPriority = 0;
};

class CSimCallBook
{
public:
    // A call id seen again opens its call anew with the new alarm. True when
    // the call was already known.
    bool Open(const std::string &callId, const std::string &area, const std::string &text,
              std::int64_t priority);
    // Moves an open call to state. What happened, as a short text for the
    // log: "signed", "aborted", "unknown call", "already signed", ...
    std::string Close(const std::string &callId, SimCallState state);
    const SimCall *Find(const std::string &callId) const;
    // One line per call, in the order they were first opened. The texts are
    // put in as they stand, never read as patterns.
    std::vector<std::string> Describe() const;

private:
    SimCall *FindCall(const std::string &callId);

    std::vector<SimCall> m_calls;
};
