// A long run of the whole Windows program against the simulators, under
// Wine: quorvel.exe with the iFIX node's DLLs, norvicaster-sim.exe over COM.
// N alarms are raised on a ring of tags straight into the node's file, each
// acknowledged once it has been forwarded, every other one at the node (the
// program passes it on to the server) and the rest at the server (the
// program writes it into the node; the simulator's ack command goes straight
// to its control pipe). The program's working set, kernel
// handles, GDI and USER objects and the journal's size are sampled at a
// hundred even steps into a CSV. N is 3,000 by default;
// QUORVEL_SOAK_ALARMS sets it.
// Usage: soak_windows_program [CSV file]
#include "bench/BenchSettings.h"
#include "bench/SoakNode.h"
#include "bench/windows/SimControlPipe.h"
#include "bench/windows/WindowsBenchSupport.h"
#include "bench/windows/WindowsSamples.h"
#include "sim/ifix/NodeStore.h"
#include "tests/windows/e2e/WindowsWorld.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int main(int argc, char **argv)
{
    const int alarms =
        static_cast<int>(bench_settings::EnvironmentCount("QUORVEL_SOAK_ALARMS", 3000, 100));
    const std::string csvPath = argc > 1 ? argv[1] : "soak-windows-program.csv";
    const std::string missing = Pieces().Missing(NodeKind::IFix);
    if (!missing.empty()) {
        std::printf("not built: %s\n", missing.c_str());
        return 1;
    }

    WorldOptions options;
    options.programArguments = {};
    options.profile = bench_settings::WorldProfile(bench_settings::Signing::BothWays);
    WindowsWorld world(options);

    const std::string database = NodeDatabase();
    fixsim::NodeStore store;
    store.OpenForAdmin(database);
    soak_node::AddTags(store);

    world.StartProgram();
    world.ProgramWindow();
    HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, world.Program().Id());
    if (process == nullptr) {
        std::printf("cannot open the program's process: %lu\n", GetLastError());
        return 1;
    }
    std::vector<WindowsSample> samples;
    const auto start = Clock::now();
    const auto sample = [&](int done) {
        samples.push_back(
            TakeSample(process, done, std::chrono::duration<double>(Clock::now() - start).count()));
    };
    sample(0);

    const soak_node::Counts counts = soak_node::Run(
        store, alarms, std::max(1, alarms / 100), std::chrono::seconds(alarms + 300),
        [](const std::string &callId) {
            return SimControl({"ack", callId, "--by", "Soak"});
        },
        sample);
    const int acknowledged = counts.acknowledged;
    const int serverAckFailures = counts.serverAckFailures;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    WriteSamples(csvPath, samples);
    const bool running = world.Program().IsRunning();
    CloseHandle(process);

    if (acknowledged < alarms || !running) {
        std::printf("not finished: %d of %d alarms acknowledged after %.0f s\n%s", acknowledged,
                    alarms, seconds, world.Transcript().c_str());
        return 1;
    }
    std::printf("%-44s %12s\n", "Soak of the whole program under Wine", "value");
    std::printf("%-44s %12d\n", "alarms forwarded and acknowledged", alarms);
    std::printf("%-44s %12d\n", "server acknowledgements refused", serverAckFailures);
    std::printf("%-44s %12.0f\n", "run time, s", seconds);
    PrintSummary(samples, alarms);
    std::printf("samples: %s\n", csvPath.c_str());
    return 0;
}
