/*
 * Finds or starts the paging server and wraps it in a CDBusPagingServer. Create and CreateAgain
 * differ only in the deadline they hand to CreateWithin, which resolves the service name to a
 * unique owner, checks that owner's interface and then builds the object. One deadline runs
 * through the steps, and Within cuts each step's time-out to what is left of it. The first failing
 * step decides the status returned.
 */
#include "server/dbus/DBusPagingServerFactory.h"

#include "server/dbus/BusContract.h"
#include "server/dbus/BusDaemon.h"
#include "server/dbus/DBusPagingServer.h"

#include <QStringList>
#include <algorithm>
#include <QXmlStreamReader>

namespace {

// True when the introspection data of an object lists the interface on the
// object itself (not on one of its children).
bool ListsInterface(const QString &xml, const QString &interfaceName)
{
    QXmlStreamReader reader(xml);
    // The root node is at depth 1 and its own interfaces at depth 2; an interface of a child node
    // is at depth 3 and does not count. Malformed XML ends the loop, and the answer is false
    // unless a match came earlier.
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2 && reader.name() == QLatin1String("interface")
                && reader.attributes().value(QLatin1String("name")) == interfaceName)
                return true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

// A step's own time-out, cut to what is left of the whole creation's.
int Within(int stepMs, const QDeadlineTimer &deadline)
{
    // A deadline that never expires reports -1 as its remaining time, which the clamp below would
    // turn into 1 ms.
    if (deadline.isForever())
        return stepMs;
    // With 700 ms left, a 2000 ms step gets 700; with nothing left it still gets 1, so the result
    // stays a positive time-out.
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, stepMs));
}

} // namespace

CDBusPagingServerFactory::CDBusPagingServerFactory()
    : CDBusPagingServerFactory(QDBusConnection::sessionBus())
{
}

CDBusPagingServerFactory::CDBusPagingServerFactory(const QDBusConnection &connection,
                                                   DBusServerTimeouts timeouts)
    : m_connection(connection), m_timeouts(timeouts)
{
}

HRESULT CDBusPagingServerFactory::Create(std::unique_ptr<IPagingServer> &server)
{
    return CreateWithin(server, QDeadlineTimer(QDeadlineTimer::Forever));
}

HRESULT CDBusPagingServerFactory::CreateAgain(std::unique_ptr<IPagingServer> &server)
{
    // The clock starts here, so time spent on an early step is taken from the later ones, and
    // activation too is held to the command time-out.
    return CreateWithin(server, QDeadlineTimer(m_timeouts.commandMs));
}

HRESULT CDBusPagingServerFactory::CreateWithin(std::unique_ptr<IPagingServer> &server,
                                               const QDeadlineTimer &deadline)
{
    // The caller's old server is destroyed before the search begins, so after any failure the
    // pointer is empty.
    server.reset();
    if (!m_connection.isConnected())
        return CO_E_NOTINITIALIZED;
    QString owner;
    const HRESULT hr = FindOrStartOwner(owner, deadline);
    if (FAILED(hr))
        return hr;
    if (!ImplementsServerInterface(owner, deadline))
        return E_NOINTERFACE;
    server = std::make_unique<CDBusPagingServer>(m_connection, owner, m_timeouts);
    return S_OK;
}

HRESULT CDBusPagingServerFactory::FindOrStartOwner(QString &owner, const QDeadlineTimer &deadline)
{
    using NorvicasterBus::CallBusDaemon;
    using NorvicasterBus::kBusDaemonTimeoutMs;
    using NorvicasterBus::NameOwner;
    const QString service = QLatin1String(NorvicasterBus::kService);
    owner = NameOwner(m_connection, service, Within(kBusDaemonTimeoutMs, deadline));
    if (!owner.isEmpty())
        return S_OK;
    // NameOwner returns an empty text for a lost connection as well as for an unowned name; only
    // the latter should go on to activation.
    if (!m_connection.isConnected())
        return CO_E_NOTINITIALIZED;

    const QDBusMessage names =
        CallBusDaemon(m_connection, QStringLiteral("ListActivatableNames"), {},
                      Within(kBusDaemonTimeoutMs, deadline));
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return m_connection.isConnected() ? E_FAIL : CO_E_NOTINITIALIZED;
    // Asking first keeps a name that cannot be activated apart from a program that fails to start.
    if (!names.arguments().constFirst().toStringList().contains(service))
        return REGDB_E_CLASSNOTREG;

    // The reply comes once the started program owns the name, or with an
    // error when it ends first or the bus gives up on it.
    const QDBusMessage started = CallBusDaemon(m_connection, QStringLiteral("StartServiceByName"),
                                               {service, QVariant::fromValue(0u)},
                                               Within(m_timeouts.activationMs, deadline));
    if (started.type() != QDBusMessage::ReplyMessage)
        return CO_E_SERVER_EXEC_FAILURE;
    // The start reply carries only a result code, so the unique name has to be asked for; it is
    // empty if the program has already given the name up.
    owner = NameOwner(m_connection, service, Within(kBusDaemonTimeoutMs, deadline));
    return owner.isEmpty() ? CO_E_SERVER_EXEC_FAILURE : S_OK;
}

bool CDBusPagingServerFactory::ImplementsServerInterface(const QString &owner, const QDeadlineTimer &deadline)
{
    // The call goes to the unique name, so the process checked here is the one the new server
    // object will talk to.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        owner, QLatin1String(NorvicasterBus::kServerPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // Nothing can call back yet: no sink exists before creation ends.
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, Within(m_timeouts.commandMs, deadline));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return ListsInterface(reply.arguments().constFirst().toString(),
                          QLatin1String(NorvicasterBus::kServerInterface));
}

