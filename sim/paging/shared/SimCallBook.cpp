/*
 * Keeps the calls in a vector in the order they were first opened, with one entry per call id.
 * Open adds an entry or resets the old one, and Close moves an entry out of the open state once.
 * Both look up ids with a linear search.
 */
#include "sim/paging/shared/SimCallBook.h"

#include <utility>

std::string SimCallStateName(SimCallState state)
{
    switch (state) {
    case SimCallState::Open:
        return "open";
    case SimCallState::Signed:
        return "signed";
    case SimCallState::Aborted:
        return "aborted";
    }
    return {};
}

bool CSimCallBook::Open(const std::string &callId, const std::string &area, const std::string &text,
                        std::int64_t priority)
{
    SimCall *call = FindCall(callId);
    const bool known = call != nullptr;
    if (!known) {
        // Growing the vector may move its elements, so pointers from an earlier Find do not
        // outlive a new id.
        m_calls.push_back(SimCall{});
        call = &m_calls.back();
        call->strCallId = callId;
    }
    call->state = SimCallState::Open;
    call->strArea = area;
    call->strText = text;
    call->nPriority = priority;
    return known;
}

std::string CSimCallBook::Close(const std::string &callId, SimCallState state)
{
    SimCall *call = FindCall(callId);
    if (call == nullptr)
        return "unknown call";
    // The first closing wins: aborting a signed call returns "already signed" and leaves it
    // signed.
    if (call->state != SimCallState::Open)
        return "already " + SimCallStateName(call->state);
    call->state = state;
    return SimCallStateName(state);
}

const SimCall *CSimCallBook::Find(const std::string &callId) const
{
    for (const SimCall &call : m_calls) {
        if (call.strCallId == callId)
            return &call;
    }
    return nullptr;
}

std::vector<std::string> CSimCallBook::Describe() const
{
    std::vector<std::string> lines;
    lines.reserve(m_calls.size());
    for (const SimCall &call : m_calls) {
        lines.push_back(call.strCallId + " " + SimCallStateName(call.state) + " (area \"" + call.strArea
                        + "\", priority " + std::to_string(call.nPriority) + ", \"" + call.strText + "\")");
    }
    return lines;
}

SimCall *CSimCallBook::FindCall(const std::string &callId)
{
    // as_const selects the public const Find; casting the const away is valid because this method
    // runs on a non-const book.
    return const_cast<SimCall *>(std::as_const(*this).Find(callId));
}
