/*
 * Keeps calls in a list and moves them between open, signed and aborted. Open and Close find a
 * call by its id with a linear search, so an id occurs at most once; entries are never removed.
 */
#include "sim/paging/SimCallBook.h"

#include <utility>

QString SimCallStateName(SimCallState state)
{
    switch (state) {
    case SimCallState::Open:
        return QStringLiteral("open");
    case SimCallState::Signed:
        return QStringLiteral("signed");
    case SimCallState::Aborted:
        return QStringLiteral("aborted");
    }
    return {};
}

bool CSimCallBook::Open(const QString &callId, const QString &area, const QString &text,
                        qint64 priority)
{
    SimCall *call = FindCall(callId);
    const bool known = call != nullptr;
    if (!known) {
        m_calls.append(SimCall{});
        // Taken after the append, which may move the list's elements.
        call = &m_calls.last();
        call->strCallId = callId;
    }
    // A known call is overwritten in place: it keeps its position, and a signed or aborted one is
    // open again.
    call->state = SimCallState::Open;
    call->strArea = area;
    call->strText = text;
    call->nPriority = priority;
    return known;
}

QString CSimCallBook::Close(const QString &callId, SimCallState state)
{
    SimCall *call = FindCall(callId);
    if (call == nullptr)
        return QStringLiteral("unknown call");
    // The first outcome stands: aborting a signed call returns "already signed" and changes
    // nothing.
    if (call->state != SimCallState::Open)
        return QStringLiteral("already ") + SimCallStateName(call->state);
    call->state = state;
    return SimCallStateName(state);
}

const SimCall *CSimCallBook::Find(const QString &callId) const
{
    for (const SimCall &call : m_calls) {
        if (call.strCallId == callId)
            return &call;
    }
    return nullptr;
}

QStringList CSimCallBook::Describe() const
{
    QStringList lines;
    for (const SimCall &call : m_calls) {
        lines << QStringLiteral("%1 %2 (area \"%3\", priority %4, \"%5\")")
                     .arg(call.strCallId, SimCallStateName(call.state), call.strArea)
                     .arg(call.nPriority)
                     .arg(call.strText);
    }
    return lines;
}

SimCall *CSimCallBook::FindCall(const QString &callId)
{
    // Casting const away is valid because this member runs only on a non-const book.
    return const_cast<SimCall *>(std::as_const(*this).Find(callId));
}
