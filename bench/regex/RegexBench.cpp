// The event pattern against std::regex_search with the same pattern in
// ECMAScript syntax, on the subjects the paging server can send: a typical
// event, long ones, and hostile ones that make a backtracking matcher try
// every way to split the text between the three groups.
#include "regex/RegPattern.h"

#include <benchmark/benchmark.h>
#include <pthread.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

const char *const kEventPattern = R"(\[CallSigned\(\"(.*)\",\"(.*)\",\"(.*)\"\)\])";
const char *const kEcmaPattern = R"re(\[CallSigned\("(.*)","(.*)","(.*)"\)\])re";
const char *const kOurs = "quorvel";
const char *const kStd = "std::regex";

std::string Repeat(const std::string &piece, std::size_t length)
{
    std::string text;
    while (text.size() + piece.size() <= length)
        text += piece;
    return text;
}

std::string TypicalEvent()
{
    return R"([CallSigned("Smith","12:00","SCADA1|T1")])";
}

// A well-formed event whose first argument fills it up to the length.
std::string LongEvent(std::size_t length)
{
    const std::string head = "[CallSigned(\"";
    const std::string tail = R"(","12:00","SCADA1|T1")])";
    return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

// An event that opens and never closes, its text all argument separators.
std::string HostileEvent(std::size_t length)
{
    const std::string head = "[CallSigned(\"";
    return head + Repeat("\",\"", length - head.size());
}

// Nothing but argument separators.
std::string BareSeparators(std::size_t length)
{
    return Repeat("\",\"", length);
}

struct Subject
{
    std::string name;
    std::string text;
    bool withStd; // std::regex takes days on the longest hostile subjects
};

std::vector<Subject> Subjects()
{
    return {
        {"Typical", TypicalEvent(), true},
        {"Event1KiB", LongEvent(1024), true},
        {"Event64KiB", LongEvent(65536), true},
        {"Hostile256B", HostileEvent(256), true},
        {"Hostile1KiB", HostileEvent(1024), true},
        {"Hostile64KiB", HostileEvent(65536), false},
        {"Separators64KiB", BareSeparators(65536), true},
    };
}

void CompileOurs(benchmark::State &state)
{
    for (auto _ : state) {
        CRegPattern pattern(kEventPattern, false);
        benchmark::DoNotOptimize(pattern.GetProgram());
    }
}

void CompileStd(benchmark::State &state)
{
    for (auto _ : state) {
        std::regex pattern(kEcmaPattern);
        benchmark::DoNotOptimize(pattern.mark_count());
    }
}

void MatchOurs(benchmark::State &state, const std::string &subject)
{
    CRegPattern pattern(kEventPattern, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.Match(subject));
}

void MatchStd(benchmark::State &state, const std::string &subject)
{
    const std::regex pattern(kEcmaPattern);
    std::smatch groups;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::regex_search(subject, groups, pattern));
}

// What the program does per event: build the pattern, match, read group 3.
void HandleEventOurs(benchmark::State &state)
{
    const std::string event = TypicalEvent();
    for (auto _ : state) {
        CRegPattern pattern(kEventPattern, false);
        std::string callId = pattern.Match(event) ? pattern.GetGroup(3) : std::string();
        benchmark::DoNotOptimize(callId);
    }
}

void HandleEventStd(benchmark::State &state)
{
    const std::string event = TypicalEvent();
    for (auto _ : state) {
        const std::regex pattern(kEcmaPattern);
        std::smatch groups;
        std::string callId = std::regex_search(event, groups, pattern) ? groups[3].str() : std::string();
        benchmark::DoNotOptimize(callId);
    }
}

// Both engines must agree before their times are worth comparing.
bool EnginesAgree(const std::vector<Subject> &subjects)
{
    bool agree = true;
    const std::regex ecma(kEcmaPattern);
    for (const Subject &subject : subjects) {
        CRegPattern pattern(kEventPattern, false);
        const bool ours = pattern.Match(subject.text);
        if (!pattern.GetProgram()->GetError().empty()) {
            std::fprintf(stderr, "%s: %s\n", subject.name.c_str(),
                         pattern.GetProgram()->GetError().c_str());
            agree = false;
        }
        if (!subject.withStd)
            continue;
        std::smatch groups;
        const bool theirs = std::regex_search(subject.text, groups, ecma);
        if (ours != theirs || (ours && pattern.GetGroup(3) != groups[3].str())) {
            std::fprintf(stderr, "%s: the engines disagree\n", subject.name.c_str());
            agree = false;
        }
    }
    return agree;
}

// Collects the CPU time per iteration of every run beside the console
// output; on a shared machine it varies less than the wall-clock time.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the output is mostly read from logs.
    RatioReporter()
        : ConsoleReporter(OO_None)
    {
    }

    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_seconds[run.benchmark_name()] =
                    run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void PrintRatios(const std::vector<std::string> &cases) const
    {
        std::printf("\n%-26s %14s %14s %12s\n", "case", kOurs, kStd, "std/quorvel");
        for (const std::string &name : cases) {
            const double ours = Seconds(name + "/" + kOurs);
            const double theirs = Seconds(name + "/" + kStd);
            char oursText[32] = "-";
            char theirsText[32] = "not run";
            char ratioText[32] = "-";
            if (ours > 0)
                std::snprintf(oursText, sizeof oursText, "%.3f us", ours * 1e6);
            if (theirs > 0)
                std::snprintf(theirsText, sizeof theirsText, "%.3f us", theirs * 1e6);
            if (ours > 0 && theirs > 0)
                std::snprintf(ratioText, sizeof ratioText, "%.2f", theirs / ours);
            std::printf("%-26s %14s %14s %12s\n", name.c_str(), oursText, theirsText, ratioText);
        }
    }

private:
    double Seconds(const std::string &name) const
    {
        const auto found = m_seconds.find(name);
        return found == m_seconds.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> m_seconds;
};

struct BenchArgs
{
    int argc;
    char **argv;
    int result;
};

void *RunBenchmarks(void *context)
{
    auto *args = static_cast<BenchArgs *>(context);
    const std::vector<Subject> subjects = Subjects();
    if (!EnginesAgree(subjects)) {
        args->result = 1;
        return nullptr;
    }

    std::vector<std::string> cases = {"Compile", "HandleEvent"};
    benchmark::RegisterBenchmark((std::string("Compile/") + kOurs).c_str(), CompileOurs);
    benchmark::RegisterBenchmark((std::string("Compile/") + kStd).c_str(), CompileStd);
    benchmark::RegisterBenchmark((std::string("HandleEvent/") + kOurs).c_str(), HandleEventOurs);
    benchmark::RegisterBenchmark((std::string("HandleEvent/") + kStd).c_str(), HandleEventStd);
    for (const Subject &subject : subjects) {
        const std::string name = "Match" + subject.name;
        cases.push_back(name);
        benchmark::RegisterBenchmark((name + "/" + kOurs).c_str(), MatchOurs, subject.text)
            ->Unit(benchmark::kMicrosecond);
        if (subject.withStd)
            benchmark::RegisterBenchmark((name + "/" + kStd).c_str(), MatchStd, subject.text)
                ->Unit(benchmark::kMicrosecond);
    }

    benchmark::Initialize(&args->argc, args->argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(cases);
    std::printf("std::regex is not run on Hostile64KiB: its time grows with the cube of\n"
                "the length (compare Hostile256B and Hostile1KiB), days at 64 KiB.\n");
    benchmark::Shutdown();
    return nullptr;
}

} // namespace

// std::regex recurses once per character of a ".*", so the runs happen on a
// thread with a stack large enough for the 64 KiB subjects.
int main(int argc, char **argv)
{
    BenchArgs args{argc, argv, 0};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{1} << 30);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, RunBenchmarks, &args) != 0) {
        std::fprintf(stderr, "no thread for the benchmarks\n");
        return 1;
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return args.result;
}
