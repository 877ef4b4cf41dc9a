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

CWin32AppPlatform::CWin32AppPlatform(WindowCreated windowCreated, RestartRegistrar registerRestart)
    : m_windowCreated(std::move(windowCreated))
    , m_registerRestart(std::move(registerRestart))
{
}

CWin32AppPlatform::~CWin32AppPlatform()
{
    if (m_bComInitialized)
        CoUninitialize();
    if (m_hOneCopy != nullptr) {
        ReleaseMutex(m_hOneCopy);
        CloseHandle(m_hOneCopy);
    }
}

namespace {

bool Owns(DWORD waitResult)
{
    return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
}

// Takes the session's mutex, or finds the copy that holds it. Two starts at
// the same moment both find no window, so the window alone cannot decide;
// the mutex is taken first and the window looked for after.
RunningCopy ClaimOneCopy(const char *title, HANDLE &owned)
{
    owned = nullptr;
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kOneCopyMutexName);
    if (mutex == nullptr)
        return title != nullptr ? ActivateRunningCopy(title) : RunningCopy::None;
    const DWORD start = GetTickCount();
    for (bool first = true;; first = false) {
        // A copy that is ending lets go of it; one that crashed leaves it
        // abandoned, which is as good.
        if (Owns(WaitForSingleObject(mutex, first ? 0 : 100))) {
            owned = mutex;
            break;
        }
        // Held: that copy may still be making its window.
        const RunningCopy found = title != nullptr ? ActivateRunningCopy(title) : RunningCopy::None;
        if (found != RunningCopy::None || GetTickCount() - start >= kRunningCopyWindowMs) {
            CloseHandle(mutex);
            return found != RunningCopy::None ? found : RunningCopy::NotAnswering;
        }
    }
    // A copy without the mutex (an older build) still has its window.
    const RunningCopy found = title != nullptr ? ActivateRunningCopy(title) : RunningCopy::None;
    if (found != RunningCopy::None) {
        ReleaseMutex(owned);
        CloseHandle(owned);
        owned = nullptr;
    }
    return found;
}

// Quoted as CommandLineToArgvW and the runtime split a command line again.
std::wstring QuotedArgument(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

} // namespace

std::wstring RestartCommandLine(const std::vector<std::string> &arguments)
{
    std::wstring line;
    for (const std::string &argument : arguments) {
        if (!line.empty())
            line += L' ';
        line += QuotedArgument(platform::WideFromAnsi(argument));
    }
    return line;
}

bool CWin32AppPlatform::HandOverToRunningCopy()
{
    const resources::CDialogTemplate *mainTemplate = resources::FindDialogTemplate(IDD_QUORVEL_DIALOG);
    HANDLE owned = nullptr;
    const RunningCopy found =
        ClaimOneCopy(mainTemplate != nullptr ? mainTemplate->title.c_str() : nullptr, owned);
    m_hOneCopy = owned;
    switch (found) {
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

void CWin32AppPlatform::RegisterForRestart(const std::vector<std::string> &arguments)
{
    const std::wstring line = RestartCommandLine(arguments);
    // Not after a reboot: the logon autostart starts the program then, and
    // two starts would only race for the mutex.
    if (m_registerRestart)
        m_registerRestart(line, RESTART_NO_REBOOT);
    else
        RegisterApplicationRestart(line.c_str(), RESTART_NO_REBOOT);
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
    // The session is ending and the orderly end has been made: nothing may
    // keep the process now (a call still out to a server that hangs).
    if (host.SessionEnded())
        ExitProcess(0);
    return true;
}
