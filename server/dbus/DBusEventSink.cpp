/*
 * Passes a HandleEvent call from the bus to the program's sink, once the sender matches and the
 * sink has not been revoked. Handler exceptions become error replies. The dispatch depth tells the
 * owner when the object may be deleted.
 */
#include "server/dbus/DBusEventSink.h"

#include <QDBusError>
#include <QDBusMessage>
#include <exception>

CDBusEventSink::CDBusEventSink(IServerEvents *events, const QString &allowedSender)
    : m_pEvents(events), m_strAllowedSender(allowedSender)
{
}

void CDBusEventSink::Revoke()
{
    m_pEvents = nullptr;
}

bool CDBusEventSink::IsDispatching() const
{
    return m_nDispatchDepth > 0;
}

int CDBusEventSink::HandleEvent(const QString &text)
{
    // message() is valid only during a bus call, hence the order of the tests; a direct local call
    // skips the sender check.
    if (calledFromDBus() && message().service() != m_strAllowedSender) {
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("Only the paging server this sink was advised to may call it"));
        return 0;
    }
    if (m_pEvents == nullptr)
        return 0;
    // A count, not a flag: a handler that lets events in can be entered again (0, 1, 2, then
    // back).
    struct DepthGuard
    {
        int &depth;
        explicit DepthGuard(int &d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_nDispatchDepth);
    // An exception must not unwind through Qt's dispatch of the call.
    try {
        return m_pEvents->HandleEvent(text.toUtf8().toStdString());
    } catch (const std::exception &error) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, QString::fromUtf8(error.what()));
        return 0;
    } catch (...) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, QStringLiteral("The event handler failed"));
        return 0;
    }
}
