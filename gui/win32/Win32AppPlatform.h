#pragma once
// Start-up on Windows: the one copy of the program is found by its window's
// title, and the main window runs as a modeless dialog with its own modal
// loop.
#include "app/QuorvelApp.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CWin32AppPlatform : public IAppPlatform
{
public:
    // Told the main window's handle once the window exists, before its
    // first message loop runs.
    using WindowCreated = std::function<void(std::uintptr_t window)>;
    // RegisterApplicationRestart, or what a test puts in its place.
    using RestartRegistrar = std::function<long(const std::wstring &commandLine, unsigned flags)>;

    explicit CWin32AppPlatform(WindowCreated windowCreated = nullptr,
                               RestartRegistrar registerRestart = nullptr);
    ~CWin32AppPlatform() override;

    // The copy that holds the session's named mutex runs; a start that finds
    // it held looks for that copy's window (it may still be making it) and
    // hands over to it: it is shown, restored and brought forward, and this
    // copy ends; when that copy does not answer, the user is told so and
    // this copy ends too. A copy that is ending lets go of the mutex, and a
    // start that then takes it runs.
    // The copy that runs enters COM's single-threaded apartment and
    // registers the common controls, in that order, before anything else.
    bool HandOverToRunningCopy() override;
    // Windows Error Reporting starts the program again with these switches
    // after a crash or a hang (not after a reboot: the autostart does that).
    void RegisterForRestart(const std::vector<std::string> &arguments) override;
    bool RunMainDialog(IDialogLogic &dialog, ShowCommand show) override;

private:
    WindowCreated m_windowCreated;
    RestartRegistrar m_registerRestart;
    void *m_hOneCopy = nullptr;
    bool m_bComInitialized = false;
};

// The name of the mutex that only the running copy holds, one per session.
inline constexpr wchar_t kOneCopyMutexName[] = L"Local\\Quorvel.OneCopy";

// A start's arguments as one command line, each quoted as the runtime splits
// them again.
std::wstring RestartCommandLine(const std::vector<std::string> &arguments);

enum class RunningCopy
{
    None,
    Activated,
    NotAnswering, // its window did not answer within kRunningCopyAnswerMs
};

// How long a start waits for the window of a copy that holds the mutex.
inline constexpr unsigned kRunningCopyWindowMs = 30000;

// A copy that is starting may wait seconds for the paging server's start.
inline constexpr unsigned kRunningCopyAnswerMs = 10000;

// Shows, restores and raises the window of a running copy with that title.
RunningCopy ActivateRunningCopy(const char *title);
