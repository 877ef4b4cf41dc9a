#include "gui/win32/Win32AppPlatform.h"

#include "gui/win32/Win32DialogHost.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"

#include <commctrl.h>
#include <objbase.h>

bool ActivateRunningCopy(const char *title)
{
    const HWND window = FindWindowA(nullptr, title);
    if (window == nullptr)
        return false;
    if (!IsWindowVisible(window))
        ShowWindow(window, SW_SHOW);
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    return true;
}

CWin32AppPlatform::~CWin32AppPlatform()
{
    if (m_bComInitialized)
        CoUninitialize();
}

bool CWin32AppPlatform::HandOverToRunningCopy()
{
    const resources::CDialogTemplate *mainTemplate = resources::FindDialogTemplate(IDD_QUORVEL_DIALOG);
    if (mainTemplate != nullptr && ActivateRunningCopy(mainTemplate->title.c_str()))
        return true;
    m_bComInitialized = SUCCEEDED(CoInitialize(nullptr));
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    return false;
}

bool CWin32AppPlatform::RunMainDialog(IDialogLogic &dialog, ShowCommand show)
{
    CWin32DialogHost host(dialog, nullptr);
    if (!host.Create())
        return false;
    // The way the system asked for the window to be shown (a shortcut set to
    // "minimised", say) counts unless the program was told to start hidden.
    if (show == ShowCommand::Show)
        ShowWindow(host.Window(), SW_SHOWDEFAULT);
    else
        host.ShowWindow(show);
    host.RunModalLoop(show != ShowCommand::Hide);
    host.DestroyDialog();
    return true;
}
