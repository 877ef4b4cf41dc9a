#include "server/dbus/DBusPagingServerFactory.h"

#include "server/dbus/BusContract.h"
#include "server/dbus/BusDaemon.h"
#include "server/dbus/DBusPagingServer.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

// True when the introspection data of an object lists the interface on the
// object itself (not on one of its children).
bool ListsInterface(const QString &xml, const QString &interfaceName)
{
    QXmlStreamReader reader(xml);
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
    server.reset();
    if (!m_connection.isConnected())
        return CO_E_NOTINITIALIZED;
    QString owner;
    const HRESULT hr = FindOrStartOwner(owner);
    if (FAILED(hr))
        return hr;
    if (!ImplementsServerInterface(owner))
        return E_NOINTERFACE;
    server = std::make_unique<CDBusPagingServer>(m_connection, owner, m_timeouts);
    return S_OK;
}

HRESULT CDBusPagingServerFactory::FindOrStartOwner(QString &owner)
{
    using NorvicasterBus::CallBusDaemon;
    using NorvicasterBus::kBusDaemonTimeoutMs;
    using NorvicasterBus::NameOwner;
    const QString service = QLatin1String(NorvicasterBus::kService);
    owner = NameOwner(m_connection, service, kBusDaemonTimeoutMs);
    if (!owner.isEmpty())
        return S_OK;
    if (!m_connection.isConnected())
        return CO_E_NOTINITIALIZED;

    const QDBusMessage names =
        CallBusDaemon(m_connection, QStringLiteral("ListActivatableNames"), {}, kBusDaemonTimeoutMs);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return m_connection.isConnected() ? E_FAIL : CO_E_NOTINITIALIZED;
    if (!names.arguments().constFirst().toStringList().contains(service))
        return REGDB_E_CLASSNOTREG;

    // The reply comes once the started program owns the name, or with an
    // error when it ends first or the bus gives up on it.
    const QDBusMessage started = CallBusDaemon(m_connection, QStringLiteral("StartServiceByName"),
                                               {service, QVariant::fromValue(0u)}, m_timeouts.activationMs);
    if (started.type() != QDBusMessage::ReplyMessage)
        return CO_E_SERVER_EXEC_FAILURE;
    owner = NameOwner(m_connection, service, kBusDaemonTimeoutMs);
    return owner.isEmpty() ? CO_E_SERVER_EXEC_FAILURE : S_OK;
}

bool CDBusPagingServerFactory::ImplementsServerInterface(const QString &owner)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        owner, QLatin1String(NorvicasterBus::kServerPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // Nothing can call back yet: no sink exists before creation ends.
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, m_timeouts.commandMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return ListsInterface(reply.arguments().constFirst().toString(),
                          QLatin1String(NorvicasterBus::kServerInterface));
}

