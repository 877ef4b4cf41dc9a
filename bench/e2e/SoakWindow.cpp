// The window logic for a long run on a clock this program drives as fast as
// it can: the program's own node access over the simulated node's libraries,
// its D-Bus link to norvicaster-sim on a private bus, and a dialog host in
// memory. N alarms are raised ten a tick on a ring of tags; each is
// acknowledged once it has been forwarded, every other one at the node (the
// window logic passes it on to the server) and the rest at the server (the
// window logic writes it into the node). This process's resident memory,
// open descriptors and threads are sampled at a hundred even steps into a
// CSV. N is 1,000,000 by default; QUORVEL_SOAK_WINDOW_ALARMS sets it.
// Usage: soak_window [CSV file]
#include "app/QuorvelDlg.h"
#include "bench/e2e/BenchSupport.h"
#include "gui/adapters/FixNodeAccess.h"
#include "gui/adapters/TraceChannelOutput.h"
#include "resources/ResourceIds.h"
#include "server/dbus/BusContract.h"
#include "server/dbus/DBusPagingServerFactory.h"
#include "sim/paging/SimContract.h"
#include "tests/support/FakeDialogHost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTags = 200;
constexpr int kAlarmsPerTick = 10;
constexpr const char *kRestarted = "QUORVEL_SOAK_WINDOW_RESTARTED";

std::string TagOf(long alarm)
{
    return "SOAK_" + std::to_string(1000 + alarm % kTags);
}

} // namespace

int main(int argc, char **argv)
{
    // The loader reads LD_LIBRARY_PATH only when a process starts.
    if (std::getenv(kRestarted) == nullptr) {
        ::setenv("LD_LIBRARY_PATH", SIM_IFIX_DIR, 1);
        ::setenv(kRestarted, "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("execv");
        return 127;
    }
    const char *alarmsText = std::getenv("QUORVEL_SOAK_WINDOW_ALARMS");
    const long alarms =
        alarmsText != nullptr && std::atol(alarmsText) >= 100 ? std::atol(alarmsText) : 1000000;
    const std::string csvPath = argc > 1 ? argv[1] : "soak-window.csv";

    WorldOptions options;
    options.startTrace = false;
    options.profile = {{"Messages", {{"AddNode", "1"}, {"AddTag", "1"}}},
                       {"Signing", {{"SignFixToNorv", "1"}, {"SignNorvToFix", "1"}}}};
    QuorvelWorld world(options);
    std::string database;
    for (const std::string &entry : world.Environment()) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        if (name == "PATH" || name == "HOME" || name == "LD_LIBRARY_PATH")
            continue;
        ::setenv(name.c_str(), entry.c_str() + equals + 1, 1);
        if (name == "QUORVEL_FIXSIM_DB")
            database = entry.substr(equals + 1);
    }

    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();

    fixsim::NodeStore store;
    store.OpenForAdmin(database);
    for (int i = 0; i < kTags; ++i)
        store.AddTag("SCADA1", TagOf(i), 2);

    CFixNodeAccess node;
    CTraceChannelOutput trace;
    CDBusPagingServerFactory servers(bus);
    FakeDialogHost host(IDD_QUORVEL_DIALOG);
    CQuorvelDlg dlg({node, trace, servers}, {.programPath = world.ProgramPath()});
    host.Open(dlg);
    host.Advance(1000); // detection of the node
    if (dlg.GetServer() == nullptr) {
        std::printf("no server link:\n%s", world.Transcript().c_str());
        return 1;
    }

    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto sample = [&](long done) {
        samples.push_back(TakeSample("/proc/self", done,
                                     std::chrono::duration<double>(Clock::now() - start).count()));
    };
    sample(0);

    const long step = std::max(1L, alarms / 100);
    long raised = 0;
    long forwarded = 0;
    long acknowledged = 0;
    long serverAckFailures = 0;
    int idleTicks = 0;
    std::vector<QDBusPendingCall> pending;
    while (acknowledged < alarms) {
        for (int i = 0; i < kAlarmsPerTick && raised < alarms && raised - acknowledged < kTags;
             ++i, ++raised) {
            RaiseAlarm(store, TagOf(raised), "Soak " + std::to_string(raised));
        }
        host.Advance(1000);
        const int left = QueueItems(store);
        if (left < 0)
            break;
        // A tick that forwards nothing while items wait means the window
        // logic has stopped; a long run of them ends the soak.
        idleTicks = raised - left == forwarded && left > 0 ? idleTicks + 1 : 0;
        if (idleTicks > 30)
            break;
        forwarded = raised - left;
        // The node's side right away; the server's side as calls to its
        // control interface, whose events the window logic takes while this
        // loop lets Qt deliver them.
        for (; acknowledged < forwarded; ++acknowledged) {
            const std::string tag = TagOf(acknowledged);
            if (acknowledged % 2 == 0) {
                store.SetField("SCADA1", tag, "B_NALM", 0);
            } else {
                QDBusMessage ack = QDBusMessage::createMethodCall(
                    QLatin1String(NorvicasterBus::kService),
                    QLatin1String(NorvicasterSim::kControlPath),
                    QLatin1String(NorvicasterSim::kControlInterface), QStringLiteral("Ack"));
                ack << QString::fromStdString("SCADA1|" + tag) << QStringLiteral("Soak")
                    << QString() << false;
                pending.push_back(bus.asyncCall(ack));
            }
            if ((acknowledged + 1) % step == 0)
                sample(acknowledged + 1);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!pending.empty() && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [&](const QDBusPendingCall &call) {
                                             if (!call.isFinished())
                                                 return false;
                                             if (call.isError())
                                                 ++serverAckFailures;
                                             return true;
                                         }),
                          pending.end());
        }
        QCoreApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t openCalls = dlg.m_OpenCallIds.size();
    dlg.OnDestroy();

    WriteSamples(csvPath, samples);

    if (acknowledged < alarms) {
        std::printf("not finished: %ld of %ld alarms acknowledged after %.0f s\n%s", acknowledged,
                    alarms, seconds, world.Transcript().c_str());
        return 1;
    }
    std::printf("%-56s %14s\n", "Soak of the window logic (node libraries, D-Bus)", "value");
    std::printf("%-56s %14ld\n", "alarms forwarded", alarms);
    std::printf("%-56s %14ld\n", "acknowledged at the node, passed to the server",
                (alarms + 1) / 2);
    std::printf("%-56s %14ld\n", "acknowledged at the server, written into the node", alarms / 2);
    std::printf("%-56s %14ld\n", "server acknowledgements that failed", serverAckFailures);
    std::printf("%-56s %14zu\n", "calls still open at the end", openCalls);
    std::printf("%-56s %14.0f\n", "run time, s", seconds);
    PrintSampleSummary(samples, alarms);
    std::printf("samples: %s\n", csvPath.c_str());
    return 0;
}
