/*
 * Sends one control command to a running simulator over the session bus and prints the outcome.
 * RunSimControl turns the chosen action into a method name, arguments and a fallback text, makes a
 * single blocking call, then prints the returned text or list, or the fallback. It returns 0 when
 * the call was answered, 1 when the bus or the call failed, and 2 for an action that is no control
 * command.
 */
#include "sim/paging/SimControlClient.h"

#include "server/dbus/BusContract.h"
#include "sim/paging/SimContract.h"
#include "sim/paging/SimLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <cstdio>

namespace {

// Longer than the server's wait for its sinks (five seconds), so an ack
// that reaches a slow client still reports what became of it.
constexpr int kControlTimeoutMs = 15000;

// Converts to the locale's encoding and writes by length, so a NUL inside the text does not cut
// the line short.
void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QString Explain(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    // Nobody owns the bus name; with auto-start switched off, the call cannot bring up an owner.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("no norvicaster-sim is running on this session bus");
    // The name has an owner, but it lacks the control object, its interface or the method.
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        return QStringLiteral("the program that owns %1 is not norvicaster-sim")
            .arg(QLatin1String(NorvicasterBus::kService));
    // Reported when the timeout runs out or the other side leaves the bus before answering.
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return QStringLiteral("norvicaster-sim did not answer");
    // Other errors show the server's own words, such as the limit SetDelay names when it refuses a
    // value; the error name stands in when there are none.
    return reply.errorMessage().isEmpty() ? name : reply.errorMessage();
}

} // namespace

int RunSimControl(const SimOptions &options)
{
    QString method;
    QVariantList arguments;
    // Printed when the reply carries no value or an empty list. Ack and Fire leave it empty
    // because their slots return a string.
    QString done;
    switch (options.action) {
    case SimAction::Ack:
        method = QStringLiteral("Ack");
        // Order and types must follow the Ack slot, three strings and a bool, since Qt picks the
        // slot by the call's signature.
        arguments = {QString::fromStdString(options.strCallId),
                     QString::fromStdString(options.strBy), QString::fromStdString(options.strTime),
                     options.bOnNextCommand};
        break;
    case SimAction::Event:
        method = QStringLiteral("Fire");
        arguments = {QString::fromStdString(options.strEventText), options.bOnNextCommand};
        break;
    case SimAction::Fail:
        method = QStringLiteral("SetFail");
        arguments = {options.bFail};
        done = options.bFail ? QStringLiteral("every command now fails")
                             : QStringLiteral("commands succeed again");
        break;
    case SimAction::Delay:
        method = QStringLiteral("SetDelay");
        // fromValue keeps the option's own type, which has to be unsigned to match the slot's
        // uint.
        arguments = {QVariant::fromValue(options.nDelayMs)};
        done = options.nDelayMs == 0
            ? QStringLiteral("commands are answered at once")
            : QStringLiteral("commands are answered after %1 ms").arg(options.nDelayMs);
        break;
    case SimAction::Calls:
        method = QStringLiteral("Calls");
        done = QStringLiteral("no calls");
        break;
    case SimAction::Commands:
        method = QStringLiteral("Commands");
        done = QStringLiteral("no commands");
        break;
    case SimAction::Sinks:
        method = QStringLiteral("Sinks");
        done = QStringLiteral("no sinks");
        break;
    case SimAction::Quit:
        method = QStringLiteral("Quit");
        done = QStringLiteral("norvicaster-sim is stopping");
        break;
    // Returns before the bus is touched.
    default:
        // Serving, help and the Windows simulator's own words.
        return 2;
    }

    QDBusConnection connection = QDBusConnection::sessionBus();
    // sessionBus() hands back an object even when connecting failed, so the state has to be asked
    // for.
    if (!connection.isConnected()) {
        Print(stderr, QStringLiteral("norvicaster-sim: cannot reach the session bus (is DBUS_SESSION_BUS_ADDRESS set?)"));
        return 1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(NorvicasterBus::kService), QLatin1String(NorvicasterSim::kControlPath),
        QLatin1String(NorvicasterSim::kControlInterface), method);
    call.setArguments(arguments);
    // A control command must not start a server of its own.
    call.setAutoStartService(false);
    // Blocks this thread until the reply or the timeout; no event loop is needed.
    const QDBusMessage reply = connection.call(call, QDBus::Block, kControlTimeoutMs);
    // A timeout also arrives here, as an error message made locally.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Print(stderr, QStringLiteral("norvicaster-sim: ") + Explain(reply));
        return 1;
    }
    // A reply without arguments, as from SetFail or Quit, gives an invalid variant instead of an
    // out-of-range access.
    const QVariant first = reply.arguments().value(0);
    // Lists are tested first because an empty one is still a valid variant: Calls with nothing to
    // show has to print "no calls", not an empty line.
    if (first.metaType() == QMetaType::fromType<QStringList>()) {
        const QStringList lines = first.toStringList();
        if (lines.isEmpty())
            Print(stdout, done);
        for (const QString &line : lines)
            Print(stdout, CSimLog::Escape(line));
    } else if (first.isValid()) {
        Print(stdout, first.toString());
    } else {
        Print(stdout, done);
    }
    return 0;
}
