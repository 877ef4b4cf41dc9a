#include "gui/win32/Win32AppPlatform.h"

#include "gui/win32/Win32DialogHost.h"
#include "platform/WideText.h"
#include "resources/DialogTemplates.h"
#include "resources/ProgramMessages.h"
#include "resources/ResourceIds.h"

#include <commctrl.h>
#include <objbase.h>

namespace {

// How whoever started the program asked for its window to be shown (a
// shortcut set to "minimised", a hidden scheduled task), SW_SHOWNORMAL when
// they did not say. Taken from the start-up information itself: Wine's
// SW_SHOWDEFAULT does not pass a minimised state on.
int StartupShowCommand()
{
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoA(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWNORMAL;
}

} // namespace

RunningCopy ActivateRunningCopy(const char *title)
{
    const HWND window = FindWindowA(nullptr, title);
    if (window == nullptr)
        return RunningCopy::None;
    // Showing another program's window waits until its thread takes the
    // message: a copy that hangs (in a call to the node, say) would hold
    // this start for as long as it lives, without a word.
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                            kRunningCopyAnswerMs, &ignored)
        == 0)
        return RunningCopy::NotAnswering;
    if (!IsWindowVisible(window))
        ShowWindow(window, SW_SHOW);
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    return RunningCopy::Activated;
}

CWin32AppPlatform::CWin32AppPlatform(WindowCreated windowCreated)
    : m_windowCreated(std::move(windowCreated))
{
}

CWin32AppPlatform::~CWin32AppPlatform()
{
    if (m_bComInitialized)
        CoUninitialize();
}

bool CWin32AppPlatform::HandOverToRunningCopy()
{
    const resources::CDialogTemplate *mainTemplate = resources::FindDialogTemplate(IDD_QUORVEL_DIALOG);
    switch (mainTemplate != nullptr ? ActivateRunningCopy(mainTemplate->title.c_str())
                                    : RunningCopy::None) {
    case RunningCopy::None:
        break;
    case RunningCopy::Activated:
        return true;
    case RunningCopy::NotAnswering:
        MessageBoxW(nullptr, platform::WideFromUtf8(resources::kRunningCopyNotAnswering).c_str(),
                    platform::WideFromUtf8(resources::kRunningCopyCaption).c_str(),
                    MB_ICONWARNING | MB_OK | MB_SETFOREGROUND);
        return true;
    }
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
    if (m_windowCreated)
        m_windowCreated(reinterpret_cast<std::uintptr_t>(host.Window()));
    // The way the starter asked for the window to be shown counts unless the
    // program was told to start hidden; asking for no window is /HIDE.
    const int startupShow = StartupShowCommand();
    if (show == ShowCommand::Show && startupShow == SW_HIDE)
        show = ShowCommand::Hide;
    if (show == ShowCommand::Show)
        ShowWindow(host.Window(), startupShow);
    else
        host.ShowWindow(show);
    host.RunModalLoop(show != ShowCommand::Hide);
    host.DestroyDialog();
    return true;
}
