#pragma once
// The calls the simulated server knows, with their state.
#include <QList>
#include <QString>
#include <QStringList>

enum class SimCallState
{
    Open,
    Signed,
    Aborted,
};

QString SimCallStateName(SimCallState state);

struct SimCall
{
    QString strCallId;
    SimCallState state = SimCallState::Open;
    QString strArea;
    QString strText;
    qint64 nPriority = 0;
};

class CSimCallBook
{
public:
    // A call id seen again opens its call anew with the new alarm. True when
    // the call was already known.
    bool Open(const QString &callId, const QString &area, const QString &text, qint64 priority);
    // Moves an open call to state. What happened, as a short text for the
    // log: "signed", "aborted", "unknown call", "already signed", ...
    QString Close(const QString &callId, SimCallState state);
    const SimCall *Find(const QString &callId) const;
    // One line per call, in the order they were first opened.
    QStringList Describe() const;

private:
    SimCall *FindCall(const QString &callId);

    QList<SimCall> m_calls;
};
