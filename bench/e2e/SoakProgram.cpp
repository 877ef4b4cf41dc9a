// A long run of the whole program against the simulators: N alarms raised on
// a ring of tags, each acknowledged once it has been forwarded, every other
// one at the node (the program passes it on to the server) and the rest at
// the server (the program writes it into the node). The program's resident
// memory and open file descriptors are sampled at a hundred even steps into a
// CSV; the summary says how far they moved after the first tenth of the run.
// N is 10,000 by default (the poll cycle takes at most ten a second, so about
// seventeen minutes); QUORVEL_SOAK_ALARMS sets it.
// Usage: soak_program [CSV file]
#include "bench/BenchSettings.h"
#include "bench/e2e/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int main(int argc, char **argv)
{
    const int alarms =
        static_cast<int>(bench_settings::EnvironmentCount("QUORVEL_SOAK_ALARMS", 10000, 100));
    const std::string csvPath = argc > 1 ? argv[1] : "soak-program.csv";

    WorldOptions options;
    options.programArguments = {};
    options.profile = bench_settings::WorldProfile(bench_settings::Signing::BothWays);
    QuorvelWorld world(options);

    fixsim::NodeStore store;
    store.OpenForAdmin(DatabasePath(world));
    soak_node::AddTags(store);

    world.StartProgram();
    // The first sample once the program answers on its single-instance socket.
    WaitUntil([&] { return !world.WindowState().empty(); }, std::chrono::seconds(30));
    const std::string procDir = "/proc/" + std::to_string(world.Program().Pid());
    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto sample = [&](int done) {
        samples.push_back(TakeSample(procDir, world.Directory() + "/.local/state/quorvel", done,
                                     std::chrono::duration<double>(Clock::now() - start).count()));
    };
    sample(0);

    const soak_node::Counts counts = soak_node::Run(
        store, alarms, std::max(1, alarms / 100), std::chrono::seconds(alarms / 5 + 120),
        [&](const std::string &callId) {
            return world.ServerControl({"ack", callId, "--by", "Soak"}) == 0;
        },
        sample);
    const int acknowledged = counts.acknowledged;
    const int serverAckFailures = counts.serverAckFailures;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    WriteSamples(csvPath, samples);

    if (acknowledged < alarms || !world.Program().IsRunning()) {
        std::printf("not finished: %d of %d alarms acknowledged after %.0f s\n%s", acknowledged,
                    alarms, seconds, world.Transcript().c_str());
        return 1;
    }
    std::printf("%-56s %14s\n", "Soak of the whole program", "value");
    std::printf("%-56s %14d\n", "alarms forwarded and acknowledged (half each way)", alarms);
    std::printf("%-56s %14d\n", "acknowledgements the server control refused", serverAckFailures);
    std::printf("%-56s %14.0f\n", "run time, s", seconds);
    PrintSampleSummary(samples, alarms);
    std::printf("samples: %s\n", csvPath.c_str());
    return 0;
}
