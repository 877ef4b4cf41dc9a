// The round trip of one Command to the out-of-process norvicaster-sim
// through the program's own D-Bus link, on a private bus: median and worst
// of 200. The counterpart of the COM figure of bench_windows_program.
#include "bench/e2e/BenchSupport.h"
#include "server/dbus/DBusPagingServerFactory.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using Clock = std::chrono::steady_clock;

int main(int argc, char **argv)
{
    WorldOptions options;
    options.startTrace = false;
    QuorvelWorld world(options);
    AdoptWorldEnvironment(world);
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    (void)argc;

    CDBusPagingServerFactory factory(QDBusConnection::sessionBus());
    std::unique_ptr<IPagingServer> server;
    if (factory.Create(server) != S_OK) {
        std::printf("cannot create the paging server over D-Bus:\n%s", world.Transcript().c_str());
        return 1;
    }
    // A Command the simulator answers without a change: closing a call it
    // does not know.
    std::vector<double> roundTrips;
    for (int i = 0; i < 200; ++i) {
        const auto sent = Clock::now();
        server->Command("[AbortCid(BENCH|NONE)]");
        roundTrips.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    server.reset();
    std::sort(roundTrips.begin(), roundTrips.end());
    std::printf("%-52s %14s\n", "Command round trip over D-Bus", "value");
    std::printf("%-52s %14.3f\n", "Command round trip, median of 200, ms",
                roundTrips[roundTrips.size() / 2]);
    std::printf("%-52s %14.3f\n", "Command round trip, worst of 200, ms", roundTrips.back());
    return 0;
}
