/*
 * Runs a dbus-daemon in a temporary directory and starts the simulator on it, either as a lasting
 * child or as one command run to its end. Construction writes the bus configuration, launches the
 * daemon and keeps the address it prints; later connections and child processes are given that
 * address. A failed start throws nothing: it leaves an error text and an empty address, so
 * IsRunning has to be asked before the bus is used. Destruction ends the simulator, then a server
 * the bus activated, then the client connections and last the daemon, because the first two steps
 * still talk over the bus.
 */
#include "tests/server/PrivateBus.h"

#include "server/dbus/BusContract.h"
#include "server/dbus/BusDaemon.h"
#include "sim/paging/SimContract.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// Upper bounds for waits on other processes; they end early on the event.
constexpr int kStartWaitMs = 20000;
constexpr int kRunWaitMs = 30000;

// Shared by all instances in the process: Qt keeps its connections in one table by name, and
// connectToBus with a name already in use gives back the existing connection instead of a new one.
std::atomic<int> g_nextConnection{1};

// The places are filled by number, not by order: %1 stands twice and takes the directory both
// times, %2 is the timeout in milliseconds, %3 a whole servicedir line or nothing. With the
// directory /tmp/x the bus listens on /tmp/x/bus and looks for activation files in
// /tmp/x/services.
QString BusConfig(const QString &dir, int serviceStartTimeoutMs, const QString &extraServiceDir)
{
    QString config = QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=%1/bus</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <servicedir>%1/services</servicedir>\n"
        "%3"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "  <limit name=\"service_start_timeout\">%2</limit>\n"
        "</busconfig>\n")
        .arg(dir)
        .arg(serviceStartTimeoutMs)
        .arg(extraServiceDir.isEmpty() ? QString()
                                       : QStringLiteral("  <servicedir>%1</servicedir>\n").arg(extraServiceDir));
    return config;
}

} // namespace

CPrivateBus::CPrivateBus(const PrivateBusOptions &options)
{
    Start(options);
}

CPrivateBus::~CPrivateBus()
{
    StopSim();
    EndActivatedServer();
    // The QDBusConnection objects handed out are only references; the connections themselves stay
    // open in Qt's table until they are removed by name.
    for (const QString &name : m_connectionNames)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        // Returns at once if the daemon has already ended; after a kill it lets QProcess collect
        // the dead child.
        m_daemon.waitForFinished(5000);
    }
}

bool CPrivateBus::Start(const PrivateBusOptions &options)
{
    if (!m_dir.isValid()) {
        m_strError = QStringLiteral("no temporary directory");
        return false;
    }
    // AddServerActivation writes into this directory later, and QFile does not create missing
    // directories.
    QDir(m_dir.path()).mkpath(QStringLiteral("services"));
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        m_strError = QStringLiteral("cannot write %1").arg(configPath);
        return false;
    }
    config.write(BusConfig(m_dir.path(), options.nServiceStartTimeoutMs, options.strExtraServiceDir).toUtf8());
    config.close();

    // With --nofork the daemon stays the direct child, so the state of m_daemon is the state of
    // the bus. The 1 in --print-address is the descriptor, standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    QByteArray printed;
    // The address may arrive in pieces, so reading goes on to its line end. The wait fails on a
    // timeout or when the daemon ends, and the limit holds for each wait, not for their sum.
    while (!printed.contains('\n') && m_daemon.waitForReadyRead(kStartWaitMs))
        printed += m_daemon.readAllStandardOutput();
    m_strAddress = QString::fromUtf8(printed).trimmed();
    if (m_strAddress.isEmpty()) {
        m_strError = QStringLiteral("dbus-daemon did not start: ")
            + QString::fromUtf8(m_daemon.readAllStandardError());
        return false;
    }
    return true;
}

bool CPrivateBus::IsRunning() const
{
    // The address alone proves nothing, since it stays set after the daemon has died.
    return !m_strAddress.isEmpty() && m_daemon.state() == QProcess::Running;
}

void CPrivateBus::EndActivatedServer()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // A server the bus started lives on after the bus has gone.
    QDBusConnection connection = Connect();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    // The question goes to the bus itself, so it does not activate the server. If nobody owns the
    // name the reply is an error and there is nothing to end.
    const QDBusMessage reply =
        connection.call(QDBusMessage(call) << QStringLiteral("com.norvicaster.Server"), QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const auto pid = static_cast<pid_t>(reply.arguments().constFirst().toUInt());
    // To kill, 0 means the whole process group, and the own pid comes back when this process owns
    // the server name itself.
    if (pid <= 0 || pid == ::getpid())
        return;
    ::kill(pid, SIGTERM);
    // The server is not a child of this process and cannot be waited for, so signal 0 probes
    // whether it still exists: 100 rounds of 50 ms, about five seconds, before SIGKILL.
    for (int waited = 0; waited < 100 && ::kill(pid, 0) == 0; ++waited)
        QThread::msleep(50);
    if (::kill(pid, 0) == 0)
        ::kill(pid, SIGKILL);
}

QDBusConnection CPrivateBus::Connect()
{
    const QString name = QStringLiteral("quorvel-test-%1").arg(g_nextConnection++);
    // Kept for the destructor, which closes the connection by this name.
    m_connectionNames << name;
    return QDBusConnection::connectToBus(m_strAddress, name);
}

void CPrivateBus::AddServerActivation(const QString &exec)
{
    QFile file(m_dir.filePath(QStringLiteral("services/com.norvicaster.Server.service")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Opening for writing empties the file, so after several calls the last Exec line counts.
    file.write(QStringLiteral("[D-BUS Service]\nName=com.norvicaster.Server\nExec=%1\n").arg(exec).toUtf8());
}

QString CPrivateBus::BuiltServiceDirectory()
{
    return QStringLiteral(QUORVEL_SERVICE_DIR);
}

QString CPrivateBus::SimPath()
{
    return QStringLiteral(NORVICASTER_SIM_PATH);
}

QString CPrivateBus::StartSim(const QStringList &arguments)
{
    // Only one simulator is held at a time. Whether the earlier one ended cleanly is not reported
    // here, and its output stays in m_simOutput.
    StopSim();
    QDBusConnection watching = Connect();
    // Set up before the process starts, so that the registration cannot slip by unseen.
    QDBusServiceWatcher watcher(QLatin1String(NorvicasterBus::kService), watching,
                                QDBusServiceWatcher::WatchForRegistration);
    m_pSim = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_strAddress);
    // A program started by bus activation hands this variable on to its children; without it the
    // private address is the one the simulator finds.
    environment.remove(QStringLiteral("DBUS_STARTER_ADDRESS"));
    m_pSim->setProcessEnvironment(environment);
    QObject::connect(m_pSim.get(), &QProcess::readyReadStandardOutput, m_pSim.get(),
                     [this] { m_simOutput += m_pSim->readAllStandardOutput(); });

    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(m_pSim.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kStartWaitMs, &loop, &QEventLoop::quit);
    m_pSim->start(SimPath(), QStringList{QStringLiteral("serve")} + arguments);
    // If the name is already taken by now, the loop is not needed. Otherwise registration, the end
    // of the process or the timeout ends it.
    QString owner = NorvicasterBus::NameOwner(watching, QLatin1String(NorvicasterBus::kService), 2000);
    if (owner.isEmpty()) {
        loop.exec();
        // The loop does not tell which event ended it, so the owner is asked for again; empty
        // means the simulator never got the name or has lost it.
        owner = NorvicasterBus::NameOwner(watching, QLatin1String(NorvicasterBus::kService), 2000);
    }
    return owner;
}

bool CPrivateBus::WaitForSimEnd()
{
    if (!m_pSim || m_pSim->state() == QProcess::NotRunning)
        return true;
    return m_pSim->waitForFinished(kStartWaitMs);
}

// Gives the output of all simulators started by StartSim on this object, as m_simOutput is never
// cleared. After an unclean StopSim it holds that simulator's error output too.
QString CPrivateBus::SimOutput()
{
    if (m_pSim) {
        // Lines the simulator has written may still wait in the pipe: they
        // are read only when an event loop runs, which a busy machine delays.
        while (m_pSim->state() == QProcess::Running && m_pSim->waitForReadyRead(0)) {
        }
        m_simOutput += m_pSim->readAllStandardOutput();
    }
    return QString::fromUtf8(m_simOutput);
}

SimRun CPrivateBus::RunSim(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_strAddress);
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started reports an error but never finishes, and would otherwise
    // hold the loop until the timeout.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kRunWaitMs, &loop, &QEventLoop::quit);
    process.start(SimPath(), arguments);
    loop.exec();
    SimRun run;
    // Still running, as after the 30 second limit: the result then keeps its exit code of -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        run.strErr = QStringLiteral("norvicaster-sim did not end");
        return run;
    }
    // The exit code has a meaning only after a normal end, so a crash is reported as -1.
    run.nExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.strOut = QString::fromUtf8(process.readAllStandardOutput());
    run.strErr += QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool CPrivateBus::StopSim()
{
    if (!m_pSim)
        return true;
    if (m_pSim->state() != QProcess::NotRunning) {
        // Asked to quit, the simulator leaves its event loop and ends cleanly.
        QDBusConnection connection = Connect();
        QDBusMessage quit = QDBusMessage::createMethodCall(
            QLatin1String(NorvicasterBus::kService), QLatin1String(NorvicasterSim::kControlPath),
            QLatin1String(NorvicasterSim::kControlInterface), QStringLiteral("Quit"));
        // If the simulator has just gone, the bus must not start a new server merely to deliver
        // Quit.
        quit.setAutoStartService(false);
        // The reply is not looked at; whether the process ends within five seconds decides.
        connection.call(quit, QDBus::Block, 2000);
        if (!m_pSim->waitForFinished(5000)) {
            m_pSim->kill();
            m_pSim->waitForFinished(5000);
        }
    }
    // The rest of the output has to be fetched before reset destroys the process object. A killed
    // simulator counts as a crash, so the result is false for it.
    m_simOutput += m_pSim->readAllStandardOutput();
    const bool clean = m_pSim->exitStatus() == QProcess::NormalExit && m_pSim->exitCode() == 0;
    if (!clean)
        m_simOutput += m_pSim->readAllStandardError();
    m_pSim.reset();
    return clean;
}
