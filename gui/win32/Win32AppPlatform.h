#pragma once
// Start-up on Windows: the one copy of the program is found by its window's
// title, and the main window runs as a modeless dialog with its own modal
// loop.
#include "app/QuorvelApp.h"

class CWin32AppPlatform : public IAppPlatform
{
public:
    ~CWin32AppPlatform() override;

    // A window titled like the main window's template means another copy
    // runs: it is shown, restored and brought forward, and this copy ends.
    // Otherwise this copy enters COM's single-threaded apartment and
    // registers the common controls, in that order, before anything else.
    bool HandOverToRunningCopy() override;
    bool RunMainDialog(IDialogLogic &dialog, ShowCommand show) override;

private:
    bool m_bComInitialized = false;
};

// Shows, restores and raises the window of a running copy with that title;
// false when there is none.
bool ActivateRunningCopy(const char *title);
