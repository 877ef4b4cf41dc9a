#pragma once
// A session bus of the test's own: a dbus-daemon started for one test, with
// its own directory of activation files, and the real norvicaster-sim
// started on it.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

struct SimRun
{
    int nExitCode = -1;
    QString strOut;
    QString strErr;
};

struct PrivateBusOptions
{
    // How long the bus waits for an activated server.
    int nServiceStartTimeoutMs = 10000;
    // Also look for activation files here (besides the bus's own directory).
    QString strExtraServiceDir;
};

class CPrivateBus
{
public:
    explicit CPrivateBus(const PrivateBusOptions &options = {});
    ~CPrivateBus();
    CPrivateBus(const CPrivateBus &) = delete;
    CPrivateBus &operator=(const CPrivateBus &) = delete;

    bool IsRunning() const;
    const QString &Address() const { return m_strAddress; }
    QString Error() const { return m_strError; }

    // A new connection of this process to the bus (a new unique name).
    QDBusConnection Connect();
    // The activation file for com.norvicaster.Server, with this Exec line.
    void AddServerActivation(const QString &exec);
    // Where the build puts the simulator's activation file.
    static QString BuiltServiceDirectory();

    // Starts norvicaster-sim serve with these arguments and waits, in the
    // event loop, until it owns the server name or ends. The owner's unique
    // name, or empty.
    QString StartSim(const QStringList &arguments = {});
    QProcess *Sim() { return m_pSim.get(); }
    // True once the simulator has ended (it may have already).
    bool WaitForSimEnd();
    // Asks a running simulator to quit and waits for its end. True when it
    // ended with exit status 0, or when none was started.
    bool StopSim();
    QString SimOutput();
    // Runs a norvicaster-sim control command to its end. The event loop
    // runs meanwhile, so this process can answer events the command fires.
    SimRun RunSim(const QStringList &arguments);

    static QString SimPath();

private:
    bool Start(const PrivateBusOptions &options);
    // Ends the server the bus itself started by activation, if one runs.
    void EndActivatedServer();

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_strAddress;
    QString m_strError;
    std::unique_ptr<QProcess> m_pSim;
    QByteArray m_simOutput;
    QStringList m_connectionNames;
};
