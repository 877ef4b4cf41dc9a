/*
 * Brings the simulated server up on the bus and runs it until the event loop ends. The steps build
 * on each other: connect, open the log, create the service and its two bus objects, register the
 * objects, claim the name, then start the loop. A failure in any step before the loop is reported
 * on standard error and returns 1.
 */
#include "sim/paging/SimServe.h"

#include "server/dbus/BusContract.h"
#include "sim/paging/SimBusObjects.h"
#include "sim/paging/SimContract.h"
#include "sim/paging/SimLog.h"
#include "sim/paging/SimService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QTimer>
#include <cstdio>

namespace {

// How often the connection is checked, in milliseconds; a lost bus is noticed about this long
// after it breaks at the latest.
constexpr int kBusWatchMs = 250;

void Fail(const QString &message)
{
    std::fprintf(stderr, "norvicaster-sim: %s\n", message.toLocal8Bit().constData());
}

// A server started by bus activation serves the bus that started it.
QDBusConnection ConnectToBus()
{
    if (qEnvironmentVariableIsSet("DBUS_STARTER_ADDRESS"))
        return QDBusConnection::connectToBus(QDBusConnection::ActivationBus,
                                             QStringLiteral("norvicaster-sim"));
    return QDBusConnection::sessionBus();
}

} // namespace

int RunSimServer(const SimOptions &options)
{
    QDBusConnection connection = ConnectToBus();
    if (!connection.isConnected()) {
        Fail(QStringLiteral("cannot reach the session bus: %1").arg(connection.lastError().message()));
        return 1;
    }
    CSimLog log;
    QString error;
    if (!log.Open(QString::fromStdString(options.strLogFile), &error)) {
        Fail(error);
        return 1;
    }
    // The service keeps a reference to log, and both bus objects are built on the service, so the
    // order of declaration matters: locals are destroyed in reverse, users before what they use.
    CSimService service(connection, log, SimSettings{options.bFail, options.nDelayMs});
    CSimServerObject server(service);
    CSimControlObject control(service);
    // The objects are in place before the name appears, so a client that
    // finds the name finds the server behind it.
    if (!options.bBare
        && !connection.registerObject(QLatin1String(NorvicasterBus::kServerPath), &server,
                                      QDBusConnection::ExportAllSlots)) {
        Fail(QStringLiteral("cannot put the server object on the bus"));
        return 1;
    }
    // The control object is registered in bare mode too, so the control path exists even when the
    // server path does not.
    if (!connection.registerObject(QLatin1String(NorvicasterSim::kControlPath), &control,
                                   QDBusConnection::ExportAllSlots)) {
        Fail(QStringLiteral("cannot put the control object on the bus"));
        return 1;
    }
    const QString service_name = QLatin1String(NorvicasterBus::kService);
    if (!connection.registerService(service_name)) {
        // The owner is looked up only for the message; if the lookup fails, value() is empty and
        // the part in brackets is left out.
        const QString owner = connection.interface()->serviceOwner(service_name).value();
        Fail(QStringLiteral("%1 is already owned on this bus%2; is another server running?")
                 .arg(service_name, owner.isEmpty() ? QString() : QStringLiteral(" (by %1)").arg(owner)));
        return 1;
    }
    log.Line(QStringLiteral("serving %1 as %2%3%4%5")
                 .arg(service_name, connection.baseService(),
                      options.bBare ? QStringLiteral(", without a server object") : QString(),
                      options.bFail ? QStringLiteral(", failing every command") : QString(),
                      options.nDelayMs > 0 ? QStringLiteral(", answering after %1 ms").arg(options.nDelayMs)
                                           : QString()));
    // A server whose bus is gone can never be reached again: it ends, so
    // that one started by activation does not outlive its bus daemon.
    QTimer busWatch;
    // The captured references stay valid because exec() runs inside this function and busWatch,
    // declared last, is destroyed first.
    QObject::connect(&busWatch, &QTimer::timeout, [&connection, &log] {
        if (connection.isConnected())
            return;
        log.Line(QStringLiteral("the bus connection is gone; ending"));
        QCoreApplication::exit(0);
    });
    busWatch.start(kBusWatchMs);
    return QCoreApplication::exec();
}
