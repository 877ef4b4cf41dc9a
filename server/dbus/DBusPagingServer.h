#pragma once
// The paging server reached over the session bus. Calls go to the unique
// name that owned the server's name at creation, so a server that has gone
// stays gone (as a released COM server would) rather than being swapped for
// another one behind the program's back.
#include "server/PagingServer.h"
#include "server/RetiredSinks.h"
#include "server/dbus/DBusTimeouts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDBusEventSink;

class CDBusPagingServer : public IPagingServer
{
public:
    CDBusPagingServer(const QDBusConnection &connection, const QString &owner,
                      const DBusServerTimeouts &timeouts);
    ~CDBusPagingServer() override;
    CDBusPagingServer(const CDBusPagingServer &) = delete;
    CDBusPagingServer &operator=(const CDBusPagingServer &) = delete;

    // Waits for the reply in a nested event loop (server events are let in).
    // The reply is freed unread (the program never uses it): the result is
    // always empty. Throws CComError: RPC_E_DISCONNECTED when the server is
    // gone (not sent), E_FAIL for an error reply (refused) or a time-out (may
    // have run). While a command that ran out is still inside the server,
    // the next ones are not sent (RPC_E_CALL_CANCELED).
    std::string Command(const std::string &text) override;
    LateAnswer LastRunOutCommand() override;
    // Puts a sink object on the bus that only this server may call, and
    // hands its path to the server.
    HRESULT Advise(IServerEvents *sink, std::uint32_t *cookie) override;
    // Takes the sink object off the bus first, then tells the server.
    HRESULT Unadvise(std::uint32_t cookie) override;
    // The bus carries UTF-8: bytes of the text that are not valid UTF-8 went
    // out, and come back, as the Windows-1252 characters they stand for.
    std::string ReturnedText(const std::string &sent) const override;

    // The server's unique bus name.
    const QString &Owner() const { return m_strOwner; }

private:
    struct Sink
    {
        QString strPath;
        std::unique_ptr<CDBusEventSink> pObject;
    };

    struct CallError
    {
        HRESULT hr = E_FAIL;
        std::string description;
        CommandFailure failure = CommandFailure::Refused;
    };

    // Calls the server with the wait that suits it now (short once it has
    // let a call time out) and notes whether it answered in time; the reply
    // is dropped unread, a failure is left in m_lastError.
    // keepLateAnswer: a call that runs out stays open on the bus for a late
    // answer (m_pLate).
    bool CallAndNoteAnswer(const QString &method, const QVariantList &arguments,
                           bool keepLateAnswer);
    QDBusMessage CallServer(const QString &method, const QVariantList &arguments, int timeoutMs);
    QDBusPendingCall StartCall(const QString &method, const QVariantList &arguments,
                               int busTimeoutMs);
    QDBusMessage WaitForReply(QDBusPendingCall &pending, int waitMs);
    HRESULT ErrorToHResult(const QDBusMessage &reply);
    bool IsOwnerConnected();
    bool OwnsServiceName();
    // Unregisters the sink object, revokes it and keeps it until no call runs in it.
    void TakeOffBus(const QString &path, std::unique_ptr<CDBusEventSink> sink);

    QDBusConnection m_connection;
    QString m_strOwner;
    DBusServerTimeouts m_timeouts;
    CServerWaitPolicy m_waits;
    CallError m_lastError;
    // The last command that ran out of its wait, while the bus may still
    // bring its answer.
    std::unique_ptr<QDBusPendingCall> m_pLate;
    unsigned m_nNextSinkNumber = 1;
    std::map<std::uint32_t, Sink> m_sinks;
    // Sinks taken off the bus, kept until no call of theirs is still running.
    CRetiredSinks<std::unique_ptr<CDBusEventSink>> m_retired;
};
