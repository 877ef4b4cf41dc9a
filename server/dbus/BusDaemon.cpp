/*
 * Blocking calls to the bus daemon: CallBusDaemon sends any daemon method, and NameOwner builds on
 * it; failures come back as error messages, so the reply's type must be tested before its
 * arguments are read.
 */
#include "server/dbus/BusDaemon.h"

namespace NorvicasterBus {

QDBusMessage CallBusDaemon(const QDBusConnection &connection, const QString &method,
                           const QVariantList &arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return connection.call(call, QDBus::Block, timeoutMs);
}

QString NameOwner(const QDBusConnection &connection, const QString &name, int timeoutMs)
{
    const QDBusMessage reply =
        CallBusDaemon(connection, QStringLiteral("GetNameOwner"), {name}, timeoutMs);
    // The daemon answers an unowned name with an error, so that ordinary case ends here too.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

} // namespace NorvicasterBus
