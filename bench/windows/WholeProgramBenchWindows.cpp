// Whole-program figures of quorvel.exe under Wine, the counterparts of
// bench_e2e on Linux: idle CPU time and working set over a minute, the time
// from an alarm entering the node's queue to its send2 in the paging
// server's log (median and worst of 50), and the round trip of one Command
// to the out-of-process norvicaster-sim.exe through the program's own COM
// link (median and worst of 200). One "name: value" line per figure.
// Usage: bench_windows_program [--idle-seconds=N] [--alarms=N]
#include "bench/BenchSettings.h"
#include "bench/SoakNode.h"
#include "bench/windows/WindowsBenchSupport.h"
#include "server/com/ComPagingServerFactory.h"
#include "sim/ifix/NodeStore.h"
#include "tests/windows/e2e/WindowsWorld.h"

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return -1;
    const auto seconds = [](const FILETIME &t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32)
                                   | t.dwLowDateTime)
            / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Worst(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char **argv)
{
    const auto [idleSeconds, alarms] = bench_settings::ParseWholeProgramArguments(argc, argv);
    const std::string missing = Pieces().Missing(NodeKind::IFix);
    if (!missing.empty()) {
        std::printf("not built: %s\n", missing.c_str());
        return 1;
    }

    WorldOptions options;
    options.programArguments = {};
    options.profile = bench_settings::WorldProfile(bench_settings::Signing::FixToNorv);
    WindowsWorld world(options);
    world.StartProgram();
    world.ProgramWindow();
    if (!world.HasAdvisedSink()) {
        std::printf("the program did not connect:\n%s", world.Transcript().c_str());
        return 1;
    }
    HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, world.Program().Id());
    if (process == nullptr) {
        std::printf("cannot open the program's process: %lu\n", GetLastError());
        return 1;
    }
    std::this_thread::sleep_for(2s);

    const double cpuStart = CpuSeconds(process);
    long peakKb = WorkingSetKb(process);
    for (int s = 0; s < idleSeconds; ++s) {
        std::this_thread::sleep_for(1s);
        peakKb = std::max(peakKb, WorkingSetKb(process));
    }
    const double cpuIdle = CpuSeconds(process) - cpuStart;
    const long endKb = WorkingSetKb(process);

    // Raised straight into the node's file; the send2 is seen in the
    // simulator's log, which it flushes line by line.
    const std::string database = NodeDatabase();
    fixsim::NodeStore store;
    store.OpenForAdmin(database);
    std::vector<double> latencies;
    for (int i = 0; i < alarms; ++i) {
        const std::string tag = "T" + std::to_string(1 + i % 4);
        const std::string text = "Bench alarm " + std::to_string(i);
        const std::string expected = "text \"SCADA1 " + tag + " " + text + "\"";
        const auto raised = Clock::now();
        soak_node::RaiseAlarm(store, tag, text);
        bool arrived = false;
        while (!arrived && Clock::now() - raised < 10s) {
            arrived = world.ServerLog().find(expected) != std::string::npos;
            if (!arrived)
                std::this_thread::sleep_for(5ms);
        }
        if (!arrived) {
            std::printf("alarm %d did not arrive:\n%s", i, world.Transcript().c_str());
            return 1;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - raised).count());
        // Alarms come at random moments of the poll cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(137 * (i % 7)));
    }

    // A Command the simulator answers without a change: closing a call it
    // does not know.
    std::vector<double> roundTrips;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        CComPagingServerFactory factory(DefaultNorvicasterIds());
        std::unique_ptr<IPagingServer> server;
        if (factory.Create(server) != S_OK) {
            std::printf("cannot create the paging server over COM\n");
            return 1;
        }
        for (int i = 0; i < 200; ++i) {
            const auto sent = Clock::now();
            server->Command("[AbortCid(BENCH|NONE)]");
            roundTrips.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
    }
    CoUninitialize();
    CloseHandle(process);

    std::printf("idle CPU over %d s, s: %.3f\n", idleSeconds, cpuIdle);
    std::printf("idle CPU, percent of one core: %.3f\n", 100.0 * cpuIdle / idleSeconds);
    std::printf("working set at the end of idling, kB: %ld\n", endKb);
    std::printf("working set, peak while idling, kB: %ld\n", peakKb);
    std::printf("alarm to send2, median of %d, ms: %.1f\n", alarms, Median(latencies));
    std::printf("alarm to send2, worst of %d, ms: %.1f\n", alarms, Worst(latencies));
    std::printf("Command round trip, median of 200, ms: %.3f\n", Median(roundTrips));
    std::printf("Command round trip, worst of 200, ms: %.3f\n", Worst(roundTrips));
    return 0;
}
