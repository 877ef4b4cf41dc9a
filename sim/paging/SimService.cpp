/*
 * Handles the bus calls of the simulated server and answers them with messages sent on
 * m_connection, in some cases long after the method has returned. A command is recorded, applied
 * to the calls and logged; its reply then waits for held events and for the set delay. Ack and
 * Fire lead to FireToSinks, which calls every advised sink without blocking and reports through a
 * callback when the last answer is in. The sink list, the held events and the settings are shared
 * without locks, so everything has to run in one thread's event loop.
 */
#include "sim/paging/SimService.h"

#include "server/dbus/BusContract.h"
#include "sim/paging/SimCommand.h"
#include "sim/paging/SimContract.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QTime>
#include <QTimer>
#include <memory>
#include <utility>

namespace {

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + CSimLog::Escape(text) + QLatin1Char('"');
}

// Ack puts the checked texts between quotes in an event, where a quote of their own would end the
// field early.
bool HasQuoteOrControl(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// The count and the collected lines that a group of callbacks share; the last one to finish brings
// nRemaining to 0. FireToSinks counts sinks with it, FireQueued counts events.
struct PendingResults
{
    qsizetype nRemaining = 0;
    QStringList results;
};

} // namespace

CSimService::CSimService(const QDBusConnection &connection, CSimLog &log, SimSettings settings)
    : m_connection(connection), m_log(log), m_settings(settings),
      m_pWatcher(new QDBusServiceWatcher(this))
{
    m_pWatcher->setConnection(m_connection);
    // Only clients that leave the bus matter here. The watcher starts without names; Advise adds
    // each client's.
    m_pWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_pWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &CSimService::OnClientGone);
}

void CSimService::Command(const QDBusMessage &call, const QString &text)
{
    // Recorded before anything is checked, so the list also holds commands that are refused or
    // failed on request.
    m_commands << text;
    const QDBusMessage reply = ApplyCommand(call, text);
    // The delay is read now, so a later SetDelay does not touch this command. With held events it
    // starts only once they are answered: a sink that takes 300 ms and a delay of 200 ms give a
    // reply after about 500 ms.
    const unsigned delayMs = m_settings.nDelayMs;
    // FireQueued must not be called with an empty queue: it would not call back, and the client
    // would get no reply. Held events fire even if the command was refused, since only their
    // presence is checked.
    if (m_queuedEvents.isEmpty()) {
        ReplyLater(reply, delayMs);
        return;
    }
    // The command waits for its reply until every sink has answered the
    // held events: the client must handle them while it waits.
    FireQueued([this, reply, delayMs](const QStringList &) { ReplyLater(reply, delayMs); });
}

QDBusMessage CSimService::ApplyCommand(const QDBusMessage &call, const QString &text)
{
    const QString from = call.service();
    // Checked before the text is parsed, so in this mode a malformed command gets the same error
    // as a good one, and no call changes.
    if (m_settings.bFail) {
        m_log.Line(QStringLiteral("failed on request, from %1: %2").arg(from, CSimLog::Escape(text)));
        return call.createErrorReply(QLatin1String(NorvicasterSim::kErrorFailed),
                                     QStringLiteral("norvicaster-sim is set to fail commands"));
    }
    const SimCommand command = ParseSimCommand(text);
    switch (command.kind) {
    case SimCommandKind::Send2: {
        const bool known = m_calls.Open(command.strCallId.toStdString(), command.strArea.toStdString(),
                                        command.strText.toStdString(), command.nPriority);
        m_log.Line(QStringLiteral("send2 %1 -> open%2: area %3, priority %4, sender %5, text %6")
                       .arg(CSimLog::Escape(command.strCallId),
                            known ? QStringLiteral(" again") : QString(), Quoted(command.strArea))
                       .arg(command.nPriority)
                       .arg(Quoted(command.strSender), Quoted(command.strText)));
        break;
    }
    case SimCommandKind::SignCid:
    case SimCommandKind::AbortCid: {
        const bool sign = command.kind == SimCommandKind::SignCid;
        // The outcome goes to the log only; the client is answered OK whatever it says.
        const QString outcome = QString::fromStdString(m_calls.Close(
            command.strCallId.toStdString(), sign ? SimCallState::Signed : SimCallState::Aborted));
        m_log.Line(QStringLiteral("%1 %2 -> %3")
                       .arg(sign ? QStringLiteral("SignCid") : QStringLiteral("AbortCid"),
                            CSimLog::Escape(command.strCallId), outcome));
        break;
    }
    case SimCommandKind::Exit:
        m_log.Line(QStringLiteral("exit() from %1: the client says goodbye").arg(from));
        break;
    case SimCommandKind::Invalid:
        m_log.Line(QStringLiteral("refused from %1: %2: %3")
                       .arg(from, command.strError, CSimLog::Escape(text)));
        return call.createErrorReply(QLatin1String(NorvicasterSim::kErrorBadCommand),
                                     command.strError);
    }
    return call.createReply(QVariant(QStringLiteral("OK")));
}

void CSimService::ReplyLater(const QDBusMessage &reply, unsigned delayMs)
{
    // Without a delay the reply goes out before this method returns. Otherwise the timer holds its
    // own copy of the message, and having this as its context keeps it from firing once the
    // service is gone.
    if (delayMs == 0) {
        m_connection.send(reply);
        return;
    }
    QTimer::singleShot(static_cast<int>(delayMs), this,
                       [this, reply] { m_connection.send(reply); });
}

void CSimService::Advise(const QDBusMessage &call, const QString &path)
{
    // Cookies count up from 1. A client that advises the same path twice gets two cookies, and
    // from then on each event twice.
    const Sink sink{m_nNextCookie++, call.service(), path};
    m_sinks << sink;
    m_pWatcher->addWatchedService(sink.strOwner);
    m_log.Line(QStringLiteral("advise from %1: sink %2, cookie %3")
                   .arg(sink.strOwner, sink.strPath)
                   .arg(sink.nCookie));
    m_connection.send(call.createReply(QVariant::fromValue(sink.nCookie)));
}

void CSimService::Unadvise(const QDBusMessage &call, uint cookie)
{
    const QString owner = call.service();
    for (qsizetype i = 0; i < m_sinks.size(); ++i) {
        // The owner has to match as well, so giving another client's cookie does not remove that
        // client's sink.
        if (m_sinks[i].nCookie != cookie || m_sinks[i].strOwner != owner)
            continue;
        m_log.Line(QStringLiteral("unadvise from %1: sink %2, cookie %3")
                       .arg(owner, m_sinks[i].strPath)
                       .arg(cookie));
        m_sinks.removeAt(i);
        m_connection.send(call.createReply());
        return;
    }
    m_log.Line(QStringLiteral("unadvise from %1 refused: no sink with cookie %2").arg(owner).arg(cookie));
    m_connection.send(call.createErrorReply(
        QLatin1String(NorvicasterSim::kErrorNoConnection),
        QStringLiteral("No sink with cookie %1 is advised by this client").arg(cookie)));
}

void CSimService::Ack(const QDBusMessage &call, const QString &callId, const QString &by,
                      const QString &time, bool onNextCommand)
{
    QString error;
    QString when = time;
    // As this is one chain, the first problem found is the one reported, and the time is looked at
    // only when the texts pass. 07:30 is accepted and 24:10 is not; an empty time becomes the
    // current one.
    if (callId.isEmpty())
        error = QStringLiteral("the call id is empty");
    else if (HasQuoteOrControl(callId))
        error = QStringLiteral("the call id may not hold quotes or control characters");
    else if (HasQuoteOrControl(by))
        error = QStringLiteral("the name may not hold quotes or control characters");
    else if (when.isEmpty())
        when = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    else if (!QTime::fromString(when, QStringLiteral("HH:mm")).isValid())
        error = QStringLiteral("the time must be HH:MM, for example 07:30");
    if (!error.isEmpty()) {
        m_connection.send(call.createErrorReply(QLatin1String(NorvicasterSim::kErrorInvalidArgs), error));
        return;
    }
    // The call is closed at once, even when the event is held for the next command, and the event
    // is sent whatever the outcome says.
    const QString outcome = QString::fromStdString(m_calls.Close(callId.toStdString(), SimCallState::Signed));
    m_log.Line(QStringLiteral("ack %1 by %2 at %3 -> %4").arg(callId, by, when, outcome));
    // The id comes last here: Operator, 07:30 and SCADA1|T1 give
    // [CallSigned("Operator","07:30","SCADA1|T1")]. Fire then answers the control call.
    const QString text = QStringLiteral("[CallSigned(\"%1\",\"%2\",\"%3\")]").arg(by, when, callId);
    Fire(call, text, onNextCommand);
}

void CSimService::Fire(const QDBusMessage &call, const QString &text, bool onNextCommand)
{
    if (onNextCommand) {
        m_queuedEvents << text;
        m_log.Line(QStringLiteral("event %1 held: fires when the next command arrives, before its reply")
                       .arg(CSimLog::Escape(text)));
        m_connection.send(call.createReply(QVariant(
            QStringLiteral("%1 is held; it fires when the next command arrives, before that command is answered")
                .arg(text))));
        return;
    }
    // The control call is answered only when each sink has replied or failed, so the answer can
    // take up to about kEventTimeoutMs, 5 seconds.
    FireToSinks(text, [this, call, text](const QStringList &results) {
        const QString summary = results.isEmpty()
            ? QStringLiteral("%1 went nowhere: no sink is advised").arg(text)
            : QStringLiteral("%1 fired:\n").arg(text) + results.join(QLatin1Char('\n'));
        m_connection.send(call.createReply(QVariant(summary)));
    });
}

void CSimService::FireQueued(Done done)
{
    // The queue is emptied before firing, so a command that arrives while the sinks are still busy
    // does not fire these events again.
    const QStringList events = std::exchange(m_queuedEvents, {});
    auto pending = std::make_shared<PendingResults>();
    // Set in full before the loop, because FireToSinks calls back at once when no sink is advised:
    // with two events the count goes 2, 1, 0 and done runs once. The events go out without waiting
    // for each other's answers.
    pending->nRemaining = events.size();
    for (const QString &text : events) {
        FireToSinks(text, [pending, done](const QStringList &results) {
            pending->results << results;
            if (--pending->nRemaining == 0)
                done(pending->results);
        });
    }
}

void CSimService::FireToSinks(const QString &text, Done done)
{
    // Works on a copy, as sinks may be advised or dropped before the answers arrive.
    const QList<Sink> sinks = m_sinks;
    if (sinks.isEmpty()) {
        m_log.Line(QStringLiteral("event %1: no sink is advised").arg(CSimLog::Escape(text)));
        done({});
        return;
    }
    m_log.Line(QStringLiteral("event %1 -> %2 sink(s)").arg(CSimLog::Escape(text)).arg(sinks.size()));
    auto pending = std::make_shared<PendingResults>();
    pending->nRemaining = sinks.size();
    // Each answer has its own slot, so the lines keep the order of the sinks. If the second of two
    // answers first, results[1] is filled and nRemaining drops to 1; done runs after results[0] is
    // filled too.
    pending->results.resize(sinks.size());
    for (qsizetype i = 0; i < sinks.size(); ++i) {
        const Sink sink = sinks[i];
        QDBusMessage event = QDBusMessage::createMethodCall(
            sink.strOwner, sink.strPath, QLatin1String(NorvicasterBus::kEventsInterface),
            QLatin1String(NorvicasterBus::kEventMethod));
        event << text;
        auto *watcher =
            new QDBusPendingCallWatcher(m_connection.asyncCall(event, kEventTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, sink, i, pending, done] {
                    // The watcher is the sender of the signal being handled, so its deletion is
                    // left to the event loop.
                    watcher->deleteLater();
                    const QDBusMessage reply = watcher->reply();
                    QString line = QStringLiteral("sink %1 %2 ").arg(sink.strOwner, sink.strPath);
                    if (reply.type() == QDBusMessage::ReplyMessage) {
                        line += QStringLiteral("answered %1")
                                    .arg(reply.arguments().value(0).toString());
                    } else {
                        line += QStringLiteral("failed: %1: %2")
                                    .arg(reply.errorName(), reply.errorMessage());
                        // The bus no longer knows the client, so its sinks are dropped now. The
                        // callback has its own copy of sink, so the name stays valid while
                        // OnClientGone erases the list entries.
                        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
                            OnClientGone(sink.strOwner);
                    }
                    m_log.Line(QStringLiteral("event to ") + line);
                    pending->results[i] = line;
                    if (--pending->nRemaining == 0)
                        done(pending->results);
                });
    }
}

void CSimService::OnClientGone(const QString &name)
{
    const qsizetype dropped = m_sinks.removeIf([&](const Sink &sink) { return sink.strOwner == name; });
    m_pWatcher->removeWatchedService(name);
    // Zero is normal: the client may have unadvised before, or an earlier failed event has already
    // dropped its sinks.
    if (dropped > 0)
        m_log.Line(QStringLiteral("client %1 left the bus: %2 sink(s) dropped").arg(name).arg(dropped));
}

void CSimService::SetFail(bool fail)
{
    // Takes effect with the next command; a reply already built and waiting for its delay or for
    // sinks stays as it is.
    m_settings.bFail = fail;
    m_log.Line(fail ? QStringLiteral("mode: every command fails")
                    : QStringLiteral("mode: commands succeed"));
}

void CSimService::SetDelay(uint milliseconds)
{
    m_settings.nDelayMs = milliseconds;
    m_log.Line(QStringLiteral("mode: commands are answered after %1 ms").arg(milliseconds));
}

QStringList CSimService::Calls() const
{
    QStringList lines;
    for (const std::string &line : m_calls.Describe())
        lines << QString::fromStdString(line);
    return lines;
}

QStringList CSimService::Commands() const
{
    return m_commands;
}

QStringList CSimService::Sinks() const
{
    QStringList lines;
    for (const Sink &sink : m_sinks)
        lines << QStringLiteral("%1 %2 %3").arg(sink.nCookie).arg(sink.strOwner, sink.strPath);
    return lines;
}
