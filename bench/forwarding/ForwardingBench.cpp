// The forwarding of one alarm record while many calls are open and never
// acknowledged, with a node that counts its reads (each one a network round
// trip on a real node) and answers at once.
#include "forwarding/AlarmForwarder.h"
#include "forwarding/NodeAccess.h"
#include "forwarding/TraceOutput.h"
#include "util/ValidUtf8.h"

#include "journal/AlarmJournal.h"
#include "journal/JournalFormat.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class CountingNode : public INodeAccess
{
public:
    bool LoadFixLibraries() override { return true; }
    void UnloadFixLibraries() override {}
    std::string GetFixVersionText() override { return {}; }
    int GetLastFixStatus() override { return 0; }
    std::string GetFixStatusText() override { return {}; }
    std::string GetFixLoadFailure() override { return {}; }
    void SetAlarmQueue(const std::string &) override {}
    bool ReadAlarmQueue(CFixMessageArray &) override { return false; }
    bool IsAlarmAcknowledged(const std::string &, const std::string &) override
    {
        ++reads;
        return false;
    }
    bool AcknowledgeAlarm(const std::string &, const std::string &) override { return true; }
    int FindTagType(const std::string &, const std::string &) override { return 2; }
    std::string GetFixDllVersions() override { return {}; }

    long long reads = 0;
};

class NullTrace : public ITraceOutput
{
public:
    std::uint32_t Connect() override { return 0; }
    void BeginLine(std::uint32_t) override {}
    void Print(const std::string &) override {}
};

class Forwarder : public CAlarmForwarder
{
public:
    using CAlarmForwarder::CAlarmForwarder;
    bool SendServerCommand(const std::string &text) override
    {
        benchmark::DoNotOptimize(text.data());
        return true;
    }
    // As the bus gives texts back.
    std::string ReturnedServerText(const std::string &sent) const override
    {
        return ToValidUtf8(sent);
    }
};

std::string Tag(long long i) { return "TAG_" + std::to_string(100000 + i); }

// Open calls as many as the argument; each record is a new alarm of a tag
// whose call is already open (so the list keeps its length).
void BM_ForwardRecordWithOpenCalls(benchmark::State &state)
{
    CountingNode node;
    NullTrace trace;
    Forwarder forwarder(node, trace);
    forwarder.SignFixToNorv = 1;
    forwarder.SignNorvToFix = 1;
    forwarder.AddNode = 1;
    forwarder.AddTag = 1;
    forwarder.TxtComming = "KOMMT";
    const long long open = state.range(0);
    for (long long i = 0; i < open; ++i)
        forwarder.m_OpenCallIds.push_back("SCADA1|" + Tag(i));

    long long record = 0;
    for (auto _ : state) {
        CFixMessage msg;
        msg.m_bComming = true;
        msg.m_strArea = "Norvicaster.Team1";
        msg.m_strNode = "SCADA1";
        msg.m_strTag = Tag(record++ % open);
        msg.m_strText = "Level high";
        msg.m_nPriority = 3;
        forwarder.ForwardFixMessage(msg);
    }
    state.counters["node_reads_per_record"] =
        benchmark::Counter(static_cast<double>(node.reads), benchmark::Counter::kAvgIterations);
    state.counters["open_calls"] = static_cast<double>(forwarder.m_OpenCallIds.size());
}
BENCHMARK(BM_ForwardRecordWithOpenCalls)->Arg(1)->Arg(8)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

// A CallSigned event while many calls are open: the matcher, the look-up of
// the open call and its removal.
void BM_CallSignedEventWithOpenCalls(benchmark::State &state)
{
    CountingNode node;
    NullTrace trace;
    Forwarder forwarder(node, trace);
    forwarder.SignNorvToFix = 1;
    const long long open = state.range(0);
    for (long long i = 0; i < open; ++i)
        forwarder.m_OpenCallIds.push_back("SCADA1|" + Tag(i));
    long long record = 0;
    for (auto _ : state) {
        const std::string id = "SCADA1|" + Tag(record++ % open);
        forwarder.HandleEvent("[CallSigned(\"Smith\",\"12:00\",\"" + id + "\")]");
        state.PauseTiming();
        forwarder.m_OpenCallIds.push_back(id);  // open again for the next round
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CallSignedEventWithOpenCalls)->Arg(10)->Arg(10000);

// The journal's share of a poll tick that took as many records as the
// argument: one flushed write for all of them, then a done mark for each as
// it is handed over. The flush dominates, and it is paid once per tick.
void BM_JournalTick(benchmark::State &state)
{
    std::string dir = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    {
        CAlarmJournal journal(dir + "/.quorvel.cfg.journal");
        journal.Load();
        CFixMessage record;
        record.m_bComming = true;
        record.m_strArea = "Norvicaster.Team1";
        record.m_strNode = "SCADA1";
        record.m_strTag = "TAG_100001";
        record.m_strText = "Level high in the storage tank";
        const std::vector<CFixMessage> records(static_cast<std::size_t>(state.range(0)), record);
        for (auto _ : state) {
            journal.AddTaken(records);
            for (std::size_t i = 0; i < records.size(); ++i)
                journal.MarkFrontDone();
            journal.CompactIfDue();
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_JournalTick)->Arg(1)->Arg(10)->Arg(100)->UseRealTime();

// A start reading a journal of KiB kilobytes of markers that each claim an
// entry of the longest length, followed by 1 MiB of other bytes so that each
// claim lies inside the file (each one costs a checksum over that length
// unless the work on entries that fail is bounded), and a whole journal of
// 4 MiB.
void BM_JournalReadMarkersClaimingLongEntries(benchmark::State &state)
{
    std::string claim = journal::EncodeEntry(journal::JournalEntry{}).substr(0, 4);
    for (int shift = 0; shift < 32; shift += 8)
        claim += static_cast<char>((journal::kMaxEntryBody >> shift) & 0xFF);
    std::string bytes = journal::EncodeHeader();
    const auto size = static_cast<std::size_t>(state.range(0)) << 10;
    while (bytes.size() < size)
        bytes += claim;
    bytes.resize(bytes.size() + (std::size_t{1} << 20), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(journal::DecodeJournal(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_JournalReadMarkersClaimingLongEntries)
    ->Arg(1)
    ->Arg(64)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

void BM_JournalReadWhole(benchmark::State &state)
{
    std::string bytes = journal::EncodeHeader();
    const auto size = static_cast<std::size_t>(state.range(0)) << 10;
    journal::JournalEntry entry;
    entry.kind = journal::EntryKind::Taken;
    entry.record.m_strNode = "SCADA1";
    entry.record.m_strText = std::string(80, 'x');
    while (bytes.size() < size) {
        ++entry.nSequence;
        bytes += journal::EncodeEntry(entry);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(journal::DecodeJournal(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_JournalReadWhole)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
