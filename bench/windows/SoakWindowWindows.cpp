// The window logic for a long run under Wine on a clock this program drives
// as fast as it can, the counterpart of soak_window on Linux: the program's
// own node access over the iFIX node's DLLs, its COM link to the
// out-of-process norvicaster-sim.exe, and a dialog host in memory. N alarms
// are raised ten a tick on a ring of tags straight into the node's file;
// each is acknowledged once it has been forwarded, every other one at the
// node (the window logic passes it on to the server) and the rest at the
// server (its ack command over the simulator's control pipe; the window
// logic writes it into the node when the event arrives). This process's
// working set, kernel handles, GDI and USER objects and the journal's size
// are sampled at a hundred even steps into a CSV. N is 50,000 by default
// (about half an hour under Wine, whose COM calls to another process are
// slow); QUORVEL_SOAK_WINDOW_ALARMS sets it, QUORVEL_SOAK_WINDOW_SECONDS a
// time limit after which no alarm is raised.
// Usage: soak_windows_window [CSV file]
#include "app/QuorvelDlg.h"
#include "bench/BenchSettings.h"
#include "bench/SoakWindowLoop.h"
#include "bench/windows/SimControlPipe.h"
#include "bench/windows/WindowsBenchSupport.h"
#include "bench/windows/WindowsSamples.h"
#include "gui/adapters/FixNodeAccess.h"
#include "gui/adapters/TraceChannelOutput.h"
#include "resources/ResourceIds.h"
#include "server/com/ComPagingServerFactory.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/windows/e2e/WindowsWorld.h"
#include "util/PathHelpers.h"

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Dispatches this thread's messages (the COM calls and events of its
// apartment) until the handle is signalled or the time is up; without a
// handle, until the time is up.
bool PumpUntil(HANDLE handle, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return handle != nullptr && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        const DWORD count = handle != nullptr ? 1 : 0;
        const DWORD woke = MsgWaitForMultipleObjectsEx(
            count, &handle, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 && count == 1)
            return true;
        if (woke != WAIT_OBJECT_0 + count)
            return false;
    }
}

// The soak itself, inside COM's single-threaded apartment: the window logic
// and its server link are made and let go of in it.
int Soak(WindowsWorld &world, fixsim::NodeStore &store, long alarms, double limitSeconds,
         const std::string &csvPath)
{
    CFixNodeAccess node;
    CTraceChannelOutput trace;
    CComPagingServerFactory servers(ProfilePathForProgram(world.ProgramPath()));
    FakeDialogHost host(IDD_QUORVEL_DIALOG);
    CQuorvelDlg dlg({node, trace, servers}, {.programPath = world.ProgramPath()});
    host.Open(dlg);
    host.Advance(1000); // detection of the node
    if (dlg.GetServer() == nullptr) {
        std::printf("no server link:\n%s", world.Transcript().c_str());
        dlg.OnDestroy();
        return 1;
    }

    std::vector<WindowsSample> samples;
    const auto start = Clock::now();
    const auto sample = [&](long done) {
        samples.push_back(TakeSample(GetCurrentProcess(), done,
                                     std::chrono::duration<double>(Clock::now() - start).count()));
        WriteSamples(csvPath, samples);
    };
    sample(0);

    std::vector<std::string> serverAcks;
    const soak_window::Result run = soak_window::Run(
        store, alarms, limitSeconds, [&] { host.Advance(1000); },
        [&](const std::string &callId) { serverAcks.push_back(callId); },
        // The simulator's events come to this thread's apartment while it
        // answers the acks, so another thread sends them while this one
        // dispatches its messages.
        [&] {
            std::atomic<long> refused{0};
            HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            std::thread sender([&] {
                for (const std::string &callId : serverAcks) {
                    if (!SimControl({"ack", callId, "--by", "Soak"}))
                        ++refused;
                }
                SetEvent(done);
            });
            PumpUntil(done, INFINITE);
            sender.join();
            CloseHandle(done);
            serverAcks.clear();
            return refused.load();
        },
        sample);
    // Events still on their way.
    PumpUntil(nullptr, 200);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t openCalls = dlg.m_OpenCallIds.size();
    dlg.OnDestroy();
    WriteSamples(csvPath, samples);

    if (!soak_window::PrintResult("Soak of the window logic under Wine (node DLLs, COM)", run,
                                  alarms, limitSeconds, openCalls, seconds)) {
        std::printf("%s", world.Transcript().c_str());
        return 1;
    }
    PrintSummary(samples, run.target);
    std::printf("samples: %s\n", csvPath.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const long alarms = bench_settings::EnvironmentCount("QUORVEL_SOAK_WINDOW_ALARMS", 50000, 100);
    const double limitSeconds =
        static_cast<double>(bench_settings::EnvironmentCount("QUORVEL_SOAK_WINDOW_SECONDS", 0, 1));
    const std::string csvPath = argc > 1 ? argv[1] : "soak-windows-window.csv";
    const std::string missing = Pieces().Missing(NodeKind::IFix);
    if (!missing.empty()) {
        std::printf("not built: %s\n", missing.c_str());
        return 1;
    }

    WorldOptions options;
    options.trace = false;
    options.profile = bench_settings::WorldProfile(bench_settings::Signing::BothWays);
    WindowsWorld world(options);
    // Every node call a line in a file would grow without end here.
    SetEnvironmentVariableA("QUORVEL_FIXSIM_CALL_LOG", nullptr);
    // The node's DLLs lie beside the world's copy of the program, where this
    // process's loader looks only through PATH.
    const std::filesystem::path programDir =
        std::filesystem::path(world.ProgramPath()).parent_path();
    char path[32768] = {};
    GetEnvironmentVariableA("PATH", path, sizeof path);
    SetEnvironmentVariableA("PATH", (programDir.string() + ";" + path).c_str());

    fixsim::NodeStore store;
    store.OpenForAdmin(NodeDatabase());
    soak_node::AddTags(store);

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::printf("cannot enter COM\n");
        return 1;
    }
    const int result = Soak(world, store, alarms, limitSeconds, csvPath);
    CoUninitialize();
    return result;
}
