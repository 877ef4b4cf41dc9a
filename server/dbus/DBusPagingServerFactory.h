#pragma once
// Creates the paging server object over the session bus, starting the server
// by bus activation when its name is not owned yet.
#include "server/PagingServer.h"
#include "server/dbus/DBusTimeouts.h"

#include <QDBusConnection>
#include <QDeadlineTimer>

class CDBusPagingServerFactory : public IPagingServerFactory
{
public:
    // Uses the session bus.
    CDBusPagingServerFactory();
    explicit CDBusPagingServerFactory(const QDBusConnection &connection,
                                      DBusServerTimeouts timeouts = {});

    // S_OK with a server; otherwise the status of the step that failed:
    // CO_E_NOTINITIALIZED (no session bus), REGDB_E_CLASSNOTREG (name not
    // owned and not activatable), CO_E_SERVER_EXEC_FAILURE (activation failed
    // or timed out), E_NOINTERFACE (the object lacks the server interface).
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override;
    // The same, all of it within one command time-out.
    HRESULT CreateAgain(std::unique_ptr<IPagingServer> &server) override;

private:
    HRESULT CreateWithin(std::unique_ptr<IPagingServer> &server, const QDeadlineTimer &deadline);
    HRESULT FindOrStartOwner(QString &owner, const QDeadlineTimer &deadline);
    bool ImplementsServerInterface(const QString &owner, const QDeadlineTimer &deadline);

    QDBusConnection m_connection;
    DBusServerTimeouts m_timeouts;
};
