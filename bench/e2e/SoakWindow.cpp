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
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using Clock = std::chrono::steady_clock;

namespace {

using soak_node::kTags;
using soak_node::TagOf;
constexpr int kAlarmsPerTick = 10;
constexpr const char *kRestarted = "QUORVEL_SOAK_WINDOW_RESTARTED";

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
    // A time limit in seconds: the run then stops raising at it and reports
    // how far it came (its CSV is written at every sample as well).
    const char *limitText = std::getenv("QUORVEL_SOAK_WINDOW_SECONDS");
    const double limitSeconds = limitText != nullptr ? std::atof(limitText) : 0;

    WorldOptions options;
    options.startTrace = false;
    options.profile = {{"Messages", {{"AddNode", "1"}, {"AddTag", "1"}}},
                       {"Signing", {{"SignFixToNorv", "1"}, {"SignNorvToFix", "1"}}}};
    QuorvelWorld world(options);
    AdoptWorldEnvironment(world);
    const std::string database = DatabasePath(world);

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
        samples.push_back(TakeSample("/proc/self", world.ProfilePath(), done,
                                     std::chrono::duration<double>(Clock::now() - start).count()));
        WriteSamples(csvPath, samples);
    };
    sample(0);

    const long step = std::max(1L, alarms / 100);
    long raised = 0;
    long forwarded = 0;
    long acknowledged = 0;
    long serverAckFailures = 0;
    int idleTicks = 0;
    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> pending;
    // A wake-up now and then, should an answer come without an event.
    QTimer wakeUp;
    wakeUp.start(50);
    long target = alarms;
    while (acknowledged < target) {
        if (limitSeconds > 0 && target == alarms
            && std::chrono::duration<double>(Clock::now() - start).count() > limitSeconds)
            target = raised;
        for (int i = 0; i < kAlarmsPerTick && raised < target && raised - acknowledged < kTags;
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
                pending.push_back(std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(ack)));
                // Its answer wakes the wait below.
                QObject::connect(pending.back().get(), &QDBusPendingCallWatcher::finished, [] {});
            }
            if ((acknowledged + 1) % step == 0)
                sample(acknowledged + 1);
        }
        // Sleeps until Qt has something to deliver instead of asking the
        // calls in a loop: the simulator and the bus need the processor. Not
        // in the calls' own wait, as the simulator's events come to this
        // thread while they are open.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!pending.empty() && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [&](const std::unique_ptr<QDBusPendingCallWatcher> &call) {
                                             if (!call->isFinished())
                                                 return false;
                                             if (call->isError())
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

    if (acknowledged < target) {
        std::printf("not finished: %ld of %ld alarms acknowledged after %.0f s\n%s", acknowledged,
                    alarms, seconds, world.Transcript().c_str());
        return 1;
    }
    std::printf("%-56s %14s\n", "Soak of the window logic (node libraries, D-Bus)", "value");
    if (target < alarms)
        std::printf("stopped at the time limit of %.0f s: %ld of %ld alarms\n", limitSeconds,
                    target, alarms);
    std::printf("%-56s %14ld\n", "alarms forwarded", target);
    std::printf("%-56s %14ld\n", "acknowledged at the node, passed to the server",
                (target + 1) / 2);
    std::printf("%-56s %14ld\n", "acknowledged at the server, written into the node", target / 2);
    std::printf("%-56s %14ld\n", "server acknowledgements that failed", serverAckFailures);
    std::printf("%-56s %14zu\n", "calls still open at the end", openCalls);
    std::printf("%-56s %14.0f\n", "run time, s", seconds);
    PrintSampleSummary(samples, target);
    std::printf("samples: %s\n", csvPath.c_str());
    return 0;
}
