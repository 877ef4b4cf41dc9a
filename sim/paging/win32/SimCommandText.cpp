#include "SimCommandText.h"

#include <cstdio>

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
    Call *call = Find(callId);
    const bool known = call != nullptr;
    if (!known) {
        m_calls.push_back(Call{});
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
    Call *call = Find(callId);
    if (call == nullptr)
        return "unknown call";
    if (call->state != SimCallState::Open)
        return "already " + SimCallStateName(call->state);
    call->state = state;
    return SimCallStateName(state);
}

std::vector<std::string> CSimCallBook::Describe() const
{
    std::vector<std::string> lines;
    for (const Call &call : m_calls) {
        lines.push_back(call.strCallId + " " + SimCallStateName(call.state) + " (area \"" + call.strArea
                        + "\", priority " + std::to_string(call.nPriority) + ", \"" + call.strText + "\")");
    }
    return lines;
}

CSimCallBook::Call *CSimCallBook::Find(const std::string &callId)
{
    for (Call &call : m_calls) {
        if (call.strCallId == callId)
            return &call;
    }
    return nullptr;
}

std::string EscapeForLog(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char hex[8];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80
                   && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            // The C1 control characters U+0080 to U+009F.
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(utf8[i + 1]));
            out += hex;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
