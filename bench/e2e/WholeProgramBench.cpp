// Whole-program figures of the running quorvel: idle CPU time and resident
// memory over a minute, and the time from an alarm entering the queue to its
// send2 arriving at the paging server. Real processes on a private bus.
#include "bench/BenchSettings.h"
#include "tests/e2e/QuorvelWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Measures a running program from outside, in two phases that share one world. The idle phase
// takes snapshots of the process from /proc and compares the first with the last. The alarm phase
// then raises alarms one at a time and times each until its command reaches the server. The
// program must be connected before the idle phase begins, and a failed wait or raise ends the run
// with 1 before the summary is printed.
struct ProcessSample
{
    double cpuSeconds = 0;
    long residentKiB = 0;
};

ProcessSample Sample(pid_t pid)
{
    ProcessSample sample;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which may hold blanks, start behind ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    // Counting starts at 3 because the pid and the command name, fields 1 and 2, were cut off
    // above. User time is then field 14 and system time field 15, both in clock ticks.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15) {
            stime = std::stoul(field);
            break;
        }
    }
    // Ticks become seconds through the system's tick rate: at 100 ticks a second, 150 ticks are
    // 1.5 s.
    sample.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            sample.residentKiB = std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return sample;
}

WorldOptions Options()
{
    WorldOptions options;
    options.programArguments = {};
    options.profile = bench_settings::WorldProfile(bench_settings::Signing::FixToNorv);
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const auto [idleSeconds, alarms] = bench_settings::ParseWholeProgramArguments(argc, argv);

    QuorvelWorld world(Options());
    world.StartProgram();
    // Connected means that the control call succeeds and its output no longer says "no sinks"; a
    // failed call counts as not yet connected.
    if (!WaitUntil([&] { std::string s; return world.ServerControl({"sinks"}, &s) == 0 && s.find("no sinks") == std::string::npos; }, 20s)) {
        std::fprintf(stderr, "the program did not connect:\n%s", world.Transcript().c_str());
        return 1;
    }
    // Lets the work of connecting settle, so that it stays out of the idle baseline taken next.
    std::this_thread::sleep_for(2s);

    const ProcessSample start = Sample(world.Program().Pid());
    long peakKiB = start.residentKiB;
    // One reading a second, so a rise in memory that comes and goes between two readings is not
    // seen.
    for (int s = 0; s < idleSeconds; ++s) {
        std::this_thread::sleep_for(1s);
        peakKiB = std::max(peakKiB, Sample(world.Program().Pid()).residentKiB);
    }
    const ProcessSample end = Sample(world.Program().Pid());

    std::vector<double> latencies;
    // The next alarm waits for the previous one to arrive and for a pause of 0 to 822 ms, so the
    // measurements don't overlap.
    for (int i = 0; i < alarms; ++i) {
        // Appended, not operator+ on a literal: GCC 12 warns falsely about
        // the latter at -O3.
        std::string tag = "T";
        // Cycles through T1 to T4; alarm 5 goes to T2.
        tag += std::to_string(1 + i % 4);
        std::string text = "Alarm ";
        text += std::to_string(i);
        const auto raised = Clock::now();
        std::string output;
        if (world.Fixsim({"raise", "AlarmUserQueue1", "SCADA1", tag, text, "--area", "Norvicaster.Team1"}, &output) != 0) {
            std::fprintf(stderr, "fixsim failed: %s\n", output.c_str());
            return 1;
        }
        // The number in the text keeps the expected command distinct although tags repeat: alarm 5
        // must arrive as "SCADA1 T2 Alarm 5" with call id "SCADA1|T2".
        const std::string expected = "[send2(\"Team1\",\"SCADA1 " + tag + " " + text +
                                     "\",\"\",3,\"Quorvel\",\"SCADA1|" + tag + "\",)]";
        if (!world.WaitForServerCommand(expected, 10s)) {
            std::fprintf(stderr, "alarm %d did not arrive:\n%s", i, world.Transcript().c_str());
            return 1;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - raised).count());
        // Alarms come at random moments of the poll cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(137 * (i % 7)));
    }
    std::sort(latencies.begin(), latencies.end());
    // With an even count this is the upper of the two middle values: of four, the third smallest.
    const double median = latencies[latencies.size() / 2];
    const double worst = latencies.back();

    std::printf("%-52s %14s\n", "Whole program", "value");
    std::printf("%-52s %14.3f\n", ("idle CPU over " + std::to_string(idleSeconds) + " s, seconds").c_str(),
                end.cpuSeconds - start.cpuSeconds);
    std::printf("%-52s %14.3f\n", "idle CPU, percent of one core",
                100.0 * (end.cpuSeconds - start.cpuSeconds) / idleSeconds);
    std::printf("%-52s %14ld\n", "resident memory at the end of idling, KiB", end.residentKiB);
    std::printf("%-52s %14ld\n", "resident memory, peak while idling, KiB", peakKiB);
    std::printf("%-52s %14.1f\n", ("alarm to send2, median of " + std::to_string(alarms) + ", ms").c_str(), median);
    std::printf("%-52s %14.1f\n", ("alarm to send2, worst of " + std::to_string(alarms) + ", ms").c_str(), worst);
    std::printf("(the poll timer ticks once a second, measured from the end of the previous tick;\n"
                " the figures include fixsim's start and the server's reply to our query)\n");
    return 0;
}
