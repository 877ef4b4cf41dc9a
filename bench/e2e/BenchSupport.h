#pragma once
// What the flood and soak runs share: the world's node database and queue,
// and samples of a process's memory, descriptors and threads.
#include "bench/SoakNode.h"
#include "sim/ifix/NodeStore.h"
#include "tests/e2e/QuorvelWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

inline std::string DatabasePath(const QuorvelWorld &world)
{
    for (const std::string &entry : world.Environment()) {
        if (entry.rfind("QUORVEL_FIXSIM_DB=", 0) == 0)
            return entry.substr(18);
    }
    return {};
}

// Takes the world's environment into this process (its private bus, the
// node's database, ...), all but PATH, HOME and LD_LIBRARY_PATH, so that the
// program's own parts can run in here against the world's simulators.
inline void AdoptWorldEnvironment(const QuorvelWorld &world)
{
    for (const std::string &entry : world.Environment()) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        if (name == "PATH" || name == "HOME" || name == "LD_LIBRARY_PATH")
            continue;
        ::setenv(name.c_str(), entry.c_str() + equals + 1, 1);
    }
}

// The node's queue, read and filled as both systems' soaks do.
using soak_node::QueueItems;
using soak_node::RaiseAlarm;

struct Sample
{
    long alarms = 0;
    double seconds = 0;
    long rssKb = 0;
    long fds = 0;
    long threads = 0;
    long journalBytes = 0;
};

// procDir: "/proc/self" or "/proc/<pid>".
inline long ProcStatusValue(const std::string &procDir, const std::string &key)
{
    std::ifstream status(procDir + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

// Bytes of the journals in the journal folder of a user's state folder
// (HOME/.local/state/quorvel for a world), 0 while there are none.
inline long JournalBytes(const std::string &journalDirectory)
{
    const std::filesystem::path journals(journalDirectory);
    std::error_code error;
    long bytes = 0;
    for (std::filesystem::directory_iterator it(journals, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".journal") {
            const auto size = std::filesystem::file_size(it->path(), error);
            bytes += error ? 0 : static_cast<long>(size);
            error.clear();
        }
    }
    return bytes;
}

inline Sample TakeSample(const std::string &procDir, const std::string &journalDirectory,
                         long alarms, double seconds)
{
    std::error_code error;
    long fds = 0;
    for (std::filesystem::directory_iterator it(procDir + "/fd", error), end; !error && it != end;
         it.increment(error))
        ++fds;
    return {alarms,
            seconds,
            ProcStatusValue(procDir, "VmRSS"),
            fds,
            ProcStatusValue(procDir, "Threads"),
            JournalBytes(journalDirectory)};
}

inline void WriteSamples(const std::string &path, const std::vector<Sample> &samples)
{
    std::ofstream csv(path);
    csv << "alarms,seconds,rss_kb,fds,threads,journal_bytes\n";
    for (const Sample &s : samples)
        csv << s.alarms << ',' << s.seconds << ',' << s.rssKb << ',' << s.fds << ',' << s.threads
            << ',' << s.journalBytes << '\n';
}

// The summary rows: where memory and descriptors stood after the first tenth
// of the run and how far they went from there.
inline void PrintSampleSummary(const std::vector<Sample> &samples, long total)
{
    if (samples.empty())
        return;
    auto tenth = std::find_if(samples.begin(), samples.end(),
                              [&](const Sample &s) { return s.alarms >= total / 10; });
    if (tenth == samples.end())
        tenth = samples.begin();
    long rssMax = 0;
    long fdsMax = 0;
    long threadsMax = 0;
    long journalMax = 0;
    for (auto it = tenth; it != samples.end(); ++it) {
        journalMax = std::max(journalMax, it->journalBytes);
        rssMax = std::max(rssMax, it->rssKb);
        fdsMax = std::max(fdsMax, it->fds);
        threadsMax = std::max(threadsMax, it->threads);
    }
    std::printf("%-56s %14ld\n", "RSS at start, kB", samples.front().rssKb);
    std::printf("%-56s %14ld\n", "RSS after the first tenth, kB", tenth->rssKb);
    std::printf("%-56s %14ld\n", "RSS highest after the first tenth, kB", rssMax);
    std::printf("%-56s %14ld\n", "RSS at the end, kB", samples.back().rssKb);
    std::printf("%-56s %14ld\n", "growth after the first tenth, kB", rssMax - tenth->rssKb);
    std::printf("%-56s %14ld\n", "open descriptors after the first tenth", tenth->fds);
    std::printf("%-56s %14ld\n", "open descriptors highest after the first tenth", fdsMax);
    std::printf("%-56s %14ld\n", "open descriptors at the end", samples.back().fds);
    std::printf("%-56s %14ld\n", "threads highest after the first tenth", threadsMax);
    std::printf("%-56s %14ld\n", "journal after the first tenth, bytes", tenth->journalBytes);
    std::printf("%-56s %14ld\n", "journal highest after the first tenth, bytes", journalMax);
    std::printf("%-56s %14ld\n", "journal at the end, bytes", samples.back().journalBytes);
}
