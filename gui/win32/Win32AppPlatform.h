#pragma once
// Start-up on Windows: the one copy of the program is found by its window's
// title, and the main window runs as a modeless dialog with its own modal
// loop.
#include "app/QuorvelApp.h"

#include <cstdint>
#include <functional>

class CWin32AppPlatform : public IAppPlatform
{
public:
    // Told the main window's handle once the window exists, before its
    // first message loop runs.
    using WindowCreated = std::function<void(std::uintptr_t window)>;

    explicit CWin32AppPlatform(WindowCreated windowCreated = nullptr);
    ~CWin32AppPlatform() override;

    // A window titled like the main window's template means another copy
    // runs: it is shown, restored and brought forward, and this copy ends;
    // when that copy does not answer, the user is told so and this copy
    // ends too.
    // Otherwise this copy enters COM's single-threaded apartment and
    // registers the common controls, in that order, before anything else.
    bool HandOverToRunningCopy() override;
    bool RunMainDialog(IDialogLogic &dialog, ShowCommand show) override;

private:
    WindowCreated m_windowCreated;
    bool m_bComInitialized = false;
};

enum class RunningCopy
{
    None,
    Activated,
    NotAnswering, // its window did not answer within kRunningCopyAnswerMs
};

// A copy that is starting may wait seconds for the paging server's start.
inline constexpr unsigned kRunningCopyAnswerMs = 10000;

// Shows, restores and raises the window of a running copy with that title.
RunningCopy ActivateRunningCopy(const char *title);
