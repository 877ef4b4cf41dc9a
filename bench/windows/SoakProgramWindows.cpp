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
#include "bench/SoakNode.h"
#include "bench/windows/WindowsBenchSupport.h"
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

using soak_node::kTags;
using soak_node::TagOf;

namespace {

struct WindowsSample
{
    int alarms = 0;
    double seconds = 0;
    long workingSetKb = -1;
    long handles = -1;
    long gdiObjects = -1;
    long userObjects = -1;
    long journalBytes = 0;
};

// Bytes of the per-user journals in the ".NAME.journals" directories of the
// program's directory.
long JournalBytes(const std::filesystem::path &programDir)
{
    std::error_code error;
    long bytes = 0;
    for (std::filesystem::recursive_directory_iterator it(programDir, error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".journal"
            && it->path().parent_path().extension() == ".journals") {
            const auto size = std::filesystem::file_size(it->path(), error);
            bytes += error ? 0 : static_cast<long>(size);
            error.clear();
        }
    }
    return bytes;
}

WindowsSample TakeSample(HANDLE process, const std::filesystem::path &programDir, int alarms,
                         double seconds)
{
    WindowsSample sample;
    sample.alarms = alarms;
    sample.seconds = seconds;
    sample.workingSetKb = WorkingSetKb(process);
    DWORD handles = 0;
    if (GetProcessHandleCount(process, &handles))
        sample.handles = static_cast<long>(handles);
    sample.gdiObjects = static_cast<long>(GetGuiResources(process, GR_GDIOBJECTS));
    sample.userObjects = static_cast<long>(GetGuiResources(process, GR_USEROBJECTS));
    sample.journalBytes = JournalBytes(programDir);
    return sample;
}

// One operator command to the serving simulator over its control pipe, as
// `norvicaster-sim.exe WORDS...` sends it, without starting a process for it
// (under Wine that start costs more than the program's whole poll tick). A
// request is the words, each ended by a NUL; the answer begins with the exit
// status as one digit. True for status 0.
bool SimControl(const std::vector<std::string> &words)
{
    const wchar_t *name = L"\\\\.\\pipe\\norvicaster-sim";
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 50 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        pipe =
            CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(name, 200);
        else if (pipe == INVALID_HANDLE_VALUE)
            return false;
    }
    if (pipe == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    std::string request;
    for (const std::string &word : words)
        request += word + '\0';
    DWORD bytes = 0;
    char answer[4096];
    const bool sent =
        WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &bytes, nullptr);
    const BOOL read = sent ? ReadFile(pipe, answer, sizeof answer, &bytes, nullptr) : FALSE;
    CloseHandle(pipe);
    return (read || GetLastError() == ERROR_MORE_DATA) && bytes > 0 && answer[0] == '0';
}

void WriteSamples(const std::string &path, const std::vector<WindowsSample> &samples)
{
    std::ofstream csv(path);
    csv << "alarms,seconds,working_set_kb,handles,gdi_objects,user_objects,journal_bytes\n";
    for (const WindowsSample &s : samples)
        csv << s.alarms << ',' << s.seconds << ',' << s.workingSetKb << ',' << s.handles << ','
            << s.gdiObjects << ',' << s.userObjects << ',' << s.journalBytes << '\n';
}

void PrintSummary(const std::vector<WindowsSample> &samples, int total)
{
    auto tenth = std::find_if(samples.begin(), samples.end(),
                              [&](const WindowsSample &s) { return s.alarms >= total / 10; });
    if (tenth == samples.end())
        tenth = samples.begin();
    WindowsSample highest;
    for (auto it = tenth; it != samples.end(); ++it) {
        highest.workingSetKb = std::max(highest.workingSetKb, it->workingSetKb);
        highest.handles = std::max(highest.handles, it->handles);
        highest.gdiObjects = std::max(highest.gdiObjects, it->gdiObjects);
        highest.userObjects = std::max(highest.userObjects, it->userObjects);
        highest.journalBytes = std::max(highest.journalBytes, it->journalBytes);
    }
    const WindowsSample &end = samples.back();
    std::printf("%-44s %12s %12s %12s\n", "", "first tenth", "highest", "end");
    const auto row = [](const char *name, long a, long b, long c) {
        std::printf("%-44s %12ld %12ld %12ld\n", name, a, b, c);
    };
    row("working set, kB", tenth->workingSetKb, highest.workingSetKb, end.workingSetKb);
    row("kernel handles", tenth->handles, highest.handles, end.handles);
    row("GDI objects", tenth->gdiObjects, highest.gdiObjects, end.gdiObjects);
    row("USER objects", tenth->userObjects, highest.userObjects, end.userObjects);
    row("journal, bytes", tenth->journalBytes, highest.journalBytes, end.journalBytes);
    std::printf("%-44s %12ld\n", "working set growth after the first tenth, kB",
                highest.workingSetKb - tenth->workingSetKb);
}

} // namespace

int main(int argc, char **argv)
{
    const char *alarmsText = std::getenv("QUORVEL_SOAK_ALARMS");
    const int alarms =
        alarmsText != nullptr && std::atoi(alarmsText) >= 100 ? std::atoi(alarmsText) : 3000;
    const std::string csvPath = argc > 1 ? argv[1] : "soak-windows-program.csv";
    const std::string missing = Pieces().Missing(NodeKind::IFix);
    if (!missing.empty()) {
        std::printf("not built: %s\n", missing.c_str());
        return 1;
    }

    WorldOptions options;
    options.programArguments = {};
    options.profile = {{"Messages", {{"AddNode", "1"}, {"AddTag", "1"}}},
                       {"Signing", {{"SignFixToNorv", "1"}, {"SignNorvToFix", "1"}}}};
    WindowsWorld world(options);

    const std::string database = NodeDatabase();
    fixsim::NodeStore store;
    store.OpenForAdmin(database);
    for (int i = 0; i < kTags; ++i)
        store.AddTag("SCADA1", TagOf(i), 2);
    const std::filesystem::path programDir = std::filesystem::path(database).parent_path() / "bin";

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
        samples.push_back(TakeSample(process, programDir, done,
                                     std::chrono::duration<double>(Clock::now() - start).count()));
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
