// Costs of the node access layer against the simulated iFIX node: the tag
// look-up of a node with many tags, and one queue read.
#include "ifix/FixMessage.h"
#include "ifix/FixAccess.h"
#include "sim/ifix/NodeStore.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kTags = 10000;
constexpr int kRefill = 2000;
// Set just before the program runs itself again, so the second process finds it and goes on to the
// benchmarks instead of starting itself over without end.
const char *const kReadyEnvironment = "QUORVEL_IFIX_BENCH_READY";

// Set in main before FillNode runs; the refills open the same file through it.
fs::path g_database;

void FillNode()
{
    fixsim::NodeStore store;
    store.OpenOrCreate(g_database.string());
    store.AddNode("SCADA1");
    for (int n = 0; n < kTags; ++n)
        store.AddTag("SCADA1", "TAG" + std::to_string(n), 17);
}

// Raises kRefill copies of one alarm on the queue, through a store opened for this call alone. The
// caller stops the clock around it, so neither the opening nor the raising counts as read time.
void RefillQueue(const fixsim::QueueRef &queue)
{
    fixsim::NodeStore store;
    store.OpenOrCreate(g_database.string());
    fixsim::QueueItem item;
    item.node = "SCADA1";
    item.tag = "TAG1";
    item.text = "Level high in the storage tank";
    item.areaNames = {"Norvicaster.Plant", "Norvicaster.Site"};
    item.areaCount = 2;
    item.areaMask = 0x0003;
    for (int n = 0; n < kRefill; ++n)
        store.Raise(queue, item);
}

void BM_FindTagTypeOfTheLastTag(benchmark::State &state)
{
    // With kTags at 10000 this is TAG9999, the tag FillNode adds last; the 17 expected below is
    // the type it was added with.
    const std::string last = "TAG" + std::to_string(kTags - 1);
    for (auto _ : state) {
        const int type = FindTagType("SCADA1", last);
        if (type != 17)
            state.SkipWithError("tag not found");
        benchmark::DoNotOptimize(type);
    }
    // A figure worked out from kTags, 10015 here, not a count taken during the run.
    state.counters["calls"] = kTags + 15;
}
BENCHMARK(BM_FindTagTypeOfTheLastTag)->Unit(benchmark::kMillisecond);

void ReadQueue(benchmark::State &state, const char *queueName)
{
    const fixsim::QueueRef queue = fixsim::QueueRef::Parse(queueName);
    SetAlarmQueue(queueName);
    // Reads left before the next refill. Starting at zero makes the first iteration fill the
    // queue; after that, iterations 2000, 4000 and so on refill it.
    int left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            RefillQueue(queue);
            left = kRefill;
            state.ResumeTiming();
        }
        CFixMessageArray messages;
        if (!ReadAlarmQueue(messages))
            state.SkipWithError("queue read failed");
        benchmark::DoNotOptimize(messages);
        --left;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadAlarmQueueNamed(benchmark::State &state) { ReadQueue(state, "AlarmUserQueue1"); }
void BM_ReadAlarmQueueNumbered(benchmark::State &state) { ReadQueue(state, "Q1"); }
BENCHMARK(BM_ReadAlarmQueueNamed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAlarmQueueNumbered)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The loader reads its search path only at start: run again with the
    // simulated iFIX node on it.
    if (std::getenv(kReadyEnvironment) == nullptr) {
        ::setenv("LD_LIBRARY_PATH", FIXSIM_IFIX_NODE_DIR, 1);
        ::setenv(kReadyEnvironment, "1", 1);
        ::execv("/proc/self/exe", argv);
        // Reached only when execv fails, as a successful call does not return.
        std::perror("execv");
        return 1;
    }
    // mkdtemp replaces the X characters in place, so from then on this string is the real
    // directory name, which the clean-up relies on.
    std::string pattern = (fs::temp_directory_path() / "quorvel-ifix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    g_database = fs::path(pattern) / "node.db";
    ::setenv(fixsim::kDatabaseEnvironment, g_database.c_str(), 1);
    FillNode();
    if (!LoadFixLibraries()) {
        std::fprintf(stderr, "the simulated node libraries were not found\n");
        fs::remove_all(pattern);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UnloadFixLibraries();
    fs::remove_all(pattern);
    return 0;
}
