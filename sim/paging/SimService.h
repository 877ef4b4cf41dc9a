#pragma once
// The simulated paging server: takes commands, keeps calls, holds the
// advised sinks and fires events to them. Two bus objects front it: the
// server interface the program talks to, and a control interface for the
// operator's command line.
#include "sim/paging/shared/SimCallBook.h"
#include "sim/paging/SimLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QDBusServiceWatcher;

struct SimSettings
{
    bool bFail = false;
    unsigned nDelayMs = 0;
};

class CSimService : public QObject
{
    Q_OBJECT

public:
    // How long an event waits for a sink's answer.
    static constexpr int kEventTimeoutMs = 5000;

    CSimService(const QDBusConnection &connection, CSimLog &log, SimSettings settings);

    // Server interface. Each takes the incoming call and answers it itself.
    void Command(const QDBusMessage &call, const QString &text);
    void Advise(const QDBusMessage &call, const QString &path);
    void Unadvise(const QDBusMessage &call, uint cookie);

    // Control interface.
    void Ack(const QDBusMessage &call, const QString &callId, const QString &by,
             const QString &time, bool onNextCommand);
    void Fire(const QDBusMessage &call, const QString &text, bool onNextCommand);
    void SetFail(bool fail);
    void SetDelay(uint milliseconds);
    QStringList Calls() const;
    QStringList Commands() const;
    QStringList Sinks() const;

private:
    struct Sink
    {
        uint nCookie = 0;
        QString strOwner;
        QString strPath;
    };

    using Done = std::function<void(const QStringList &results)>;

    // Fires text to every advised sink and calls done with one line per sink
    // once all have answered or timed out.
    void FireToSinks(const QString &text, Done done);
    void FireQueued(Done done);
    void ReplyLater(const QDBusMessage &reply, unsigned delayMs);
    QDBusMessage ApplyCommand(const QDBusMessage &call, const QString &text);
    void OnClientGone(const QString &name);

    QDBusConnection m_connection;
    CSimLog &m_log;
    SimSettings m_settings;
    CSimCallBook m_calls;
    QStringList m_commands;
    QList<Sink> m_sinks;
    uint m_nNextCookie = 1;
    QStringList m_queuedEvents;
    QDBusServiceWatcher *m_pWatcher;
};
