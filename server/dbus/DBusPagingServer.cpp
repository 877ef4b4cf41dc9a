#include "server/dbus/DBusPagingServer.h"

#include "util/ValidUtf8.h"
#include "server/dbus/BusContract.h"
#include "server/dbus/BusDaemon.h"
#include "server/dbus/DBusEventSink.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QMetaType>
#include <QTimer>

namespace {

// The bus reports the time-out itself; our own deadline comes a little later.
constexpr int kDeadlineMarginMs = 250;
// How often the wait looks whether the call has finished.
constexpr int kLookIntervalMs = 50;
// How long the bus keeps a command open for a late answer after our own wait
// for it has run out: a late answer tells that the server took it.
constexpr int kLateAnswerMs = 10 * 60 * 1000;

bool IsNoAnswer(const QString &name)
{
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

bool IsServerGoneError(const QString &name)
{
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

std::string Describe(const QString &method, const QDBusMessage &reply)
{
    return (method + QStringLiteral(": ") + reply.errorName() + QStringLiteral(": ")
            + reply.errorMessage()).toStdString();
}

} // namespace

CDBusPagingServer::CDBusPagingServer(const QDBusConnection &connection, const QString &owner,
                                     const DBusServerTimeouts &timeouts)
    : m_connection(connection)
    , m_strOwner(owner)
    , m_timeouts(timeouts)
    , m_waits(timeouts)
{
}

CDBusPagingServer::~CDBusPagingServer()
{
    for (auto &entry : m_sinks)
        TakeOffBus(entry.second.strPath, std::move(entry.second.pObject));
    m_sinks.clear();
    // A call still running inside the sink returns into it: let the event
    // loop delete it afterwards.
    m_retired.Release([](std::unique_ptr<CDBusEventSink> sink) { sink.release()->deleteLater(); });
}

std::string CDBusPagingServer::Command(const std::string &text)
{
    m_retired.Purge();
    // A command that ran out of its wait is still inside the server: those
    // behind it would only queue up there, and each run late or twice.
    if (m_pLate && !m_pLate->isFinished()) {
        if (!OwnsServiceName())
            throw CComError(RPC_E_DISCONNECTED,
                            "Command: not sent, the server that has an unanswered command no "
                            "longer owns the service name",
                            CommandFailure::NotSent);
        throw CComError(RPC_E_CALL_CANCELED,
                        "Command: not sent, an earlier command is still inside the server",
                        CommandFailure::NotSent);
    }
    m_pLate.reset();
    // The reply is not used: it is dropped here, without a copy of it, so a
    // huge one costs memory only for as long as the bus library holds it.
    const bool answered = CallAndNoteAnswer(QStringLiteral("Command"),
                                            {QString::fromStdString(ReturnedText(text))}, true);
    if (!answered)
        throw CComError(m_lastError.hr, m_lastError.description, m_lastError.failure);
    return {};
}

LateAnswer CDBusPagingServer::LastRunOutCommand()
{
    if (!m_pLate)
        return LateAnswer::Unknown;
    if (!m_pLate->isFinished())
        return LateAnswer::Awaited;
    const bool taken = m_pLate->reply().type() == QDBusMessage::ReplyMessage;
    m_pLate.reset();
    return taken ? LateAnswer::Taken : LateAnswer::Unknown;
}

std::string CDBusPagingServer::ReturnedText(const std::string &sent) const
{
    return ToValidUtf8(sent);
}

HRESULT CDBusPagingServer::Advise(IServerEvents *sink, std::uint32_t *cookie)
{
    m_retired.Purge();
    if (sink == nullptr || cookie == nullptr)
        return E_POINTER;
    // The sink answers only the server that owns the name now; if that is
    // no longer the server this object talks to, there is nothing to advise.
    if (!OwnsServiceName())
        return RPC_E_DISCONNECTED;

    const QString path = QStringLiteral("/com/quorvel/EventSink/%1").arg(m_nNextSinkNumber++);
    auto object = std::make_unique<CDBusEventSink>(sink, m_strOwner);
    if (!m_connection.registerObject(path, object.get(), QDBusConnection::ExportAllSlots))
        return E_FAIL;

    const QDBusMessage reply =
        CallServer(QStringLiteral("Advise"), {QVariant::fromValue(QDBusObjectPath(path))},
                   static_cast<int>(m_timeouts.commandMs));
    const bool answered = reply.type() == QDBusMessage::ReplyMessage
        && reply.arguments().size() == 1
        && reply.arguments().constFirst().metaType() == QMetaType::fromType<uint>();
    if (!answered) {
        TakeOffBus(path, std::move(object));
        return reply.type() == QDBusMessage::ErrorMessage ? ErrorToHResult(reply) : E_FAIL;
    }

    const std::uint32_t value = reply.arguments().constFirst().toUInt();
    auto existing = m_sinks.find(value);
    if (existing != m_sinks.end()) {
        // The server handed out a cookie twice; the older sink can no longer
        // be revoked by the server, so take it off the bus now.
        TakeOffBus(existing->second.strPath, std::move(existing->second.pObject));
        m_sinks.erase(existing);
    }
    m_sinks[value] = Sink{path, std::move(object)};
    *cookie = value;
    return S_OK;
}

HRESULT CDBusPagingServer::Unadvise(std::uint32_t cookie)
{
    m_retired.Purge();
    auto found = m_sinks.find(cookie);
    if (found == m_sinks.end())
        return CONNECT_E_NOCONNECTION;
    TakeOffBus(found->second.strPath, std::move(found->second.pObject));
    m_sinks.erase(found);

    // A server that has let a command time out gets the short wait here too.
    const bool answered =
        CallAndNoteAnswer(QStringLiteral("Unadvise"), {QVariant::fromValue(cookie)}, false);
    m_retired.Purge();
    return answered ? S_OK : m_lastError.hr;
}

bool CDBusPagingServer::CallAndNoteAnswer(const QString &method, const QVariantList &arguments,
                                          bool keepLateAnswer)
{
    // The reply is dropped unread when this returns.
    const int waitMs = static_cast<int>(m_waits.NextWaitMs());
    QDBusPendingCall pending =
        StartCall(method, arguments, keepLateAnswer ? kLateAnswerMs : waitMs);
    const QDBusMessage reply = WaitForReply(pending, waitMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        m_waits.NoteAnswered();
        return true;
    }
    const bool ranOut = !pending.isFinished() || IsNoAnswer(reply.errorName());
    if (ranOut)
        m_waits.NoteRanOut();
    if (keepLateAnswer && !pending.isFinished())
        m_pLate = std::make_unique<QDBusPendingCall>(pending);
    const HRESULT hr = ErrorToHResult(reply);
    // Sent and not answered: it may have run, also when the server went
    // meanwhile. Only an error the server gave itself is a refusal.
    CommandFailure failure = CommandFailure::Refused;
    if (ranOut)
        failure = CommandFailure::MayHaveRun;
    else if (hr == RPC_E_DISCONNECTED)
        failure = CommandFailure::NotSent;
    std::string description = Describe(method, reply);
    if (failure == CommandFailure::MayHaveRun)
        description += " (no answer in time; the command may have been carried out and is sent "
                       "again)";
    m_lastError = {hr, description, failure};
    return false;
}

QDBusMessage CDBusPagingServer::CallServer(const QString &method, const QVariantList &arguments,
                                           int timeoutMs)
{
    QDBusPendingCall pending = StartCall(method, arguments, timeoutMs);
    return WaitForReply(pending, timeoutMs + kDeadlineMarginMs);
}

QDBusPendingCall CDBusPagingServer::StartCall(const QString &method, const QVariantList &arguments,
                                              int busTimeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_strOwner, QLatin1String(NorvicasterBus::kServerPath),
        QLatin1String(NorvicasterBus::kServerInterface), method);
    call.setArguments(arguments);
    return m_connection.asyncCall(call, busTimeoutMs);
}

QDBusMessage CDBusPagingServer::WaitForReply(QDBusPendingCall &pending, int waitMs)
{
    // The wait lets events in, since the server may call our sink before it
    // replies; with a plain block that call would wait behind ours until the
    // time-out. The loop is our own, with a timer of its own and a look at the
    // call now and then: the blocking call's own loop has been seen (in long
    // soak runs) to sleep on past its time-out after the reply had come,
    // which held the poll cycle for good.
    if (!pending.isFinished()) {
        QEventLoop loop;
        QDBusPendingCallWatcher watcher(pending);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(waitMs);
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (pending.isFinished())
                loop.quit();
        });
        look.start(kLookIntervalMs);
        if (!pending.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!pending.isFinished())
        return QDBusMessage::createError(QDBusError::NoReply,
                                         QStringLiteral("no reply within %1 ms").arg(waitMs));
    return pending.reply();
}

HRESULT CDBusPagingServer::ErrorToHResult(const QDBusMessage &reply)
{
    if (!m_connection.isConnected() || IsServerGoneError(reply.errorName()))
        return RPC_E_DISCONNECTED;
    // NoReply means a time-out as well as a server that died during the
    // call; only the bus can tell which.
    if (!IsOwnerConnected())
        return RPC_E_DISCONNECTED;
    return E_FAIL;
}

bool CDBusPagingServer::IsOwnerConnected()
{
    const QDBusMessage reply = NorvicasterBus::CallBusDaemon(
        m_connection, QStringLiteral("NameHasOwner"), {m_strOwner}, NorvicasterBus::kBusDaemonTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return m_connection.isConnected();
    return reply.arguments().constFirst().toBool();
}

bool CDBusPagingServer::OwnsServiceName()
{
    return NorvicasterBus::NameOwner(m_connection, QLatin1String(NorvicasterBus::kService),
                                     NorvicasterBus::kBusDaemonTimeoutMs)
        == m_strOwner;
}

void CDBusPagingServer::TakeOffBus(const QString &path, std::unique_ptr<CDBusEventSink> sink)
{
    m_connection.unregisterObject(path);
    sink->Revoke();
    // The sink may be inside one of its own calls (the window revokes from its
    // event handler); it is deleted once that call has returned.
    m_retired.Add(std::move(sink));
}
