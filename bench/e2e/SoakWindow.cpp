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
#include "bench/BenchSettings.h"
#include "bench/SoakWindowLoop.h"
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
    const long alarms =
        bench_settings::EnvironmentCount("QUORVEL_SOAK_WINDOW_ALARMS", 1000000, 100);
    const std::string csvPath = argc > 1 ? argv[1] : "soak-window.csv";
    // A time limit in seconds: the run then stops raising at it and reports
    // how far it came (its CSV is written at every sample as well).
    const double limitSeconds =
        static_cast<double>(bench_settings::EnvironmentCount("QUORVEL_SOAK_WINDOW_SECONDS", 0, 1));

    WorldOptions options;
    options.startTrace = false;
    options.profile = bench_settings::WorldProfile(bench_settings::Signing::BothWays);
    QuorvelWorld world(options);
    AdoptWorldEnvironment(world);
    const std::string database = DatabasePath(world);

    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();

    fixsim::NodeStore store;
    store.OpenForAdmin(database);
    soak_node::AddTags(store);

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
        samples.push_back(TakeSample("/proc/self", world.Directory() + "/.local/state/quorvel",
                                     done,
                                     std::chrono::duration<double>(Clock::now() - start).count()));
        WriteSamples(csvPath, samples);
    };
    sample(0);

    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> pending;
    // A wake-up now and then, should an answer come without an event.
    QTimer wakeUp;
    wakeUp.start(50);
    const soak_window::Result run = soak_window::Run(
        store, alarms, limitSeconds, [&] { host.Advance(1000); },
        // As calls to the simulator's control interface, whose events the
        // window logic takes while the wait below lets Qt deliver them.
        [&](const std::string &callId) {
            QDBusMessage ack = QDBusMessage::createMethodCall(
                QLatin1String(NorvicasterBus::kService),
                QLatin1String(NorvicasterSim::kControlPath),
                QLatin1String(NorvicasterSim::kControlInterface), QStringLiteral("Ack"));
            ack << QString::fromStdString(callId) << QStringLiteral("Soak") << QString() << false;
            pending.push_back(std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(ack)));
            // Its answer wakes the wait below.
            QObject::connect(pending.back().get(), &QDBusPendingCallWatcher::finished, [] {});
        },
        // Sleeps until Qt has something to deliver instead of asking the
        // calls in a loop: the simulator and the bus need the processor. Not
        // in the calls' own wait, as the simulator's events come to this
        // thread while they are open.
        [&] {
            long refused = 0;
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (!pending.empty() && Clock::now() < deadline) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                pending.erase(
                    std::remove_if(pending.begin(), pending.end(),
                                   [&](const std::unique_ptr<QDBusPendingCallWatcher> &call) {
                                       if (!call->isFinished())
                                           return false;
                                       if (call->isError())
                                           ++refused;
                                       return true;
                                   }),
                    pending.end());
            }
            QCoreApplication::processEvents();
            return refused;
        },
        sample);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t openCalls = dlg.m_OpenCallIds.size();
    dlg.OnDestroy();

    WriteSamples(csvPath, samples);

    if (!soak_window::PrintResult("Soak of the window logic (node libraries, D-Bus)", run, alarms,
                                  limitSeconds, openCalls, seconds)) {
        std::printf("%s", world.Transcript().c_str());
        return 1;
    }
    PrintSampleSummary(samples, run.target);
    std::printf("samples: %s\n", csvPath.c_str());
    return 0;
}
