// A flood of alarms that the paging server never acknowledges, through the
// whole program: one alarm for each of N tags waits in the queue, the program
// forwards them (ten a tick, a tick a second) and keeps every call open. The
// drain rate must stay near ten items a second however many calls are open.
// N is 2,000 by default (about three and a half minutes); QUORVEL_FLOOD_ITEMS
// sets it (a short run with 300, the full run with 10000), QUORVEL_FLOOD_TAGS
// the node's tag count when it is to be larger than N.
#include "bench/BenchSettings.h"
#include "bench/e2e/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main()
{
    const char *itemsText = std::getenv("QUORVEL_FLOOD_ITEMS");
    const int items =
        itemsText != nullptr && std::atoi(itemsText) > 0 ? std::atoi(itemsText) : 2000;
    // QUORVEL_FLOOD_TAGS: the tags in the node (at least one per item), so a
    // large node can be measured with a shorter flood.
    const char *tagsText = std::getenv("QUORVEL_FLOOD_TAGS");
    const int tags =
        tagsText != nullptr && std::atoi(tagsText) > items ? std::atoi(tagsText) : items;

    // QUORVEL_FLOOD_DEBUG=1 starts the program with /DEBUG: its diagnostic
    // lines then open the trace channel, and the tag-type line of each record
    // reaches the trace server.
    const char *debugText = std::getenv("QUORVEL_FLOOD_DEBUG");
    const bool debug = debugText != nullptr && std::string(debugText) == "1";

    WorldOptions options;
    options.programArguments = {};
    if (debug)
        options.programArguments = {"/DEBUG"};
    options.profile = bench_settings::WorldProfile(bench_settings::Signing::BothWays);
    QuorvelWorld world(options);

    fixsim::NodeStore store;
    store.OpenForAdmin(DatabasePath(world));
    const auto tagName = [](int i) { return "FLOOD_" + std::to_string(100000 + i); };
    for (int i = 0; i < tags; ++i)
        store.AddTag("SCADA1", tagName(i), 2);
    // The alarmed tags are spread evenly over the node's list.
    for (int i = 0; i < items; ++i) {
        const std::string tag = tagName(static_cast<int>(static_cast<long long>(i) * tags / items));
        RaiseAlarm(store, tag, "Flood " + std::to_string(i));
    }

    world.StartProgram();
    if (!WaitUntil([&] { return QueueItems(store) < items; }, 30s)) {
        std::fprintf(stderr, "the program took nothing from the queue:\n%s",
                     world.Transcript().c_str());
        return 1;
    }
    const auto start = Clock::now();
    const int startLeft = QueueItems(store);
    const double startCpu = CpuSeconds(world.Program().Pid());
    std::printf("%-10s %-10s %-14s\n", "seconds", "left", "items/s since last");
    auto last = start;
    int lastLeft = startLeft;
    const auto limit = std::chrono::seconds(items / 5 + 60); // twice the design time and a minute
    int left = startLeft;
    while (left > 0 && Clock::now() - start < limit) {
        std::this_thread::sleep_for(250ms);
        left = QueueItems(store);
        const auto now = Clock::now();
        const double interval = std::chrono::duration<double>(now - last).count();
        if (interval < 10 && left > 0)
            continue;
        std::printf("%-10.0f %-10d %-14.2f\n", std::chrono::duration<double>(now - start).count(),
                    left, (lastLeft - left) / interval);
        std::fflush(stdout);
        last = now;
        lastLeft = left;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(world.Program().Pid()) - startCpu;
    if (left > 0) {
        std::printf("not drained: %d of %d items left after %.0f s\n", left, items, seconds);
        return 1;
    }
    const double rate = startLeft / seconds;
    std::printf("%-52s %14s\n", "Flood through the whole program", "value");
    std::printf("%-52s %14d\n", "tags in the node", tags);
    std::printf("%-52s %14d\n", "items (one per tag, never acknowledged)", items);
    std::printf("%-52s %14s\n", "program started with /DEBUG (trace server takes lines)",
                debug ? "yes" : "no");
    std::printf("%-52s %14.1f\n", "drain time, s", seconds);
    std::printf("%-52s %14.2f\n", "drain rate, items/s", rate);
    std::printf("%-52s %14.1f\n", "rate against the design's 10 items/s, percent", rate * 10);
    std::printf("%-52s %14.1f\n", "program CPU while draining, s", cpu);
    return 0;
}
