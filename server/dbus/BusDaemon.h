#pragma once
// Calls to the message bus itself (name owners, activation). They never call
// back into the program, so they block without letting other events in.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

namespace NorvicasterBus {

// Questions to the bus daemon are answered at once; this only guards against
// a bus that has stopped answering.
inline constexpr int kBusDaemonTimeoutMs = 2000;

QDBusMessage CallBusDaemon(const QDBusConnection &connection, const QString &method,
                           const QVariantList &arguments, int timeoutMs);

// The unique name that owns name, or an empty text when nobody does or the
// bus cannot tell.
QString NameOwner(const QDBusConnection &connection, const QString &name, int timeoutMs);

} // namespace NorvicasterBus
