// quorvel.exe as a process: one copy per desktop (a second start shows the
// first one's hidden window and ends), the close request from outside ends
// it with exit code 0, --version answers without a window.
#include "tests/support/NamedRows.h"
#include "tests/windows/gui/WindowTestLock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const char kProgram[] = QUORVEL_EXE_PATH;

struct CProcess
{
    PROCESS_INFORMATION info{};
    bool started = false;

    // show: the window's show state asked for in the start-up information,
    // or -1 for none.
    explicit CProcess(const std::string &arguments, HANDLE output = nullptr, int show = -1)
    {
        std::string commandLine = "\"" + std::string(kProgram) + "\" " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        if (show >= 0) {
            startup.dwFlags |= STARTF_USESHOWWINDOW;
            startup.wShowWindow = static_cast<WORD>(show);
        }
        if (output != nullptr) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = output;
            startup.hStdError = output;
        }
        started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, output != nullptr, 0, nullptr,
                                 nullptr, &startup, &info) != FALSE;
    }

    ~CProcess()
    {
        if (!started)
            return;
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info.hProcess, 99);
            WaitForSingleObject(info.hProcess, 10000);
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }

    // The exit code, or STILL_ACTIVE when it has not ended within the time.
    DWORD WaitForExit(DWORD milliseconds)
    {
        WaitForSingleObject(info.hProcess, milliseconds);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
};

HWND WaitForWindow(const char *title, DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        if (const HWND window = FindWindowA(nullptr, title))
            return window;
        Sleep(50);
    }
    return nullptr;
}

// A copy that has just started may be busy for seconds (starting the paging
// server); a later start made meanwhile is told it does not answer. The
// cases that hand over wait until it takes messages.
// A thread that has not looked at its messages for five seconds counts as
// hung and fails such a call at once: the wait is measured by the clock.
bool WaitUntilAnswering(HWND window, DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    do {
        DWORD_PTR ignored = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &ignored) != 0)
            return true;
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

bool WaitUntilVisible(HWND window, bool visible, DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        if ((IsWindowVisible(window) != FALSE) == visible)
            return true;
        Sleep(50);
    }
    return false;
}

TEST(ProgramProcess, ALaterStartShowsOrRestoresTheFirstCopyAndEnds)
{
    CWindowTestLock lock;
    ASSERT_EQ(FindWindowA(nullptr, "Quorvel"), nullptr) << "a copy of the program already runs";
    CProcess first("/HIDE");
    ASSERT_TRUE(first.started);
    const HWND window = WaitForWindow("Quorvel", 30000);
    ASSERT_NE(window, nullptr);
    Sleep(500);
    EXPECT_FALSE(IsWindowVisible(window));
    ASSERT_TRUE(WaitUntilAnswering(window, 30000));

    CProcess second("/DEBUG");
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.WaitForExit(30000), 0u);
    EXPECT_TRUE(WaitUntilVisible(window, true, 5000));
    EXPECT_EQ(first.WaitForExit(0), STILL_ACTIVE);

    // A minimised window is restored by the next start.
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    for (int waited = 0; waited < 5000 && !IsIconic(window); waited += 50)
        Sleep(50);
    ASSERT_TRUE(IsIconic(window));
    ASSERT_TRUE(WaitUntilAnswering(window, 30000));
    CProcess third("");
    ASSERT_TRUE(third.started);
    EXPECT_EQ(third.WaitForExit(30000), 0u);
    for (int waited = 0; waited < 5000 && IsIconic(window); waited += 50)
        Sleep(50);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));

    // The close box hides it again; the program goes on.
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitUntilVisible(window, false, 5000));
    EXPECT_EQ(first.WaitForExit(300), STILL_ACTIVE);

    // A close request from outside ends it, with exit code 0.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitForExit(30000), 0u);
    EXPECT_EQ(FindWindowA(nullptr, "Quorvel"), nullptr);
}

// How the starter asks the window to be shown counts, as a shortcut's
// "minimised" or a hidden scheduled task sets it; /HIDE is stronger.
struct StartupShowRow
{
    const char *name;
    const char *arguments;
    int show;
    bool visible;
    bool iconic;
};

const StartupShowRow kStartupShows[] = {
    {"Normal", "", SW_SHOWNORMAL, true, false},
    {"Minimised", "", SW_SHOWMINNOACTIVE, true, true},
    {"Hidden", "", SW_HIDE, false, false},
    {"HiddenBySwitch", "/HIDE", SW_SHOWNORMAL, false, false},
};

class StartupShowTest : public ::testing::TestWithParam<StartupShowRow>
{
};

TEST_P(StartupShowTest, TheWindowShowsAsTheStarterAsked)
{
    const StartupShowRow &row = GetParam();
    CWindowTestLock lock;
    ASSERT_EQ(FindWindowA(nullptr, "Quorvel"), nullptr) << "a copy of the program already runs";
    CProcess program(row.arguments, nullptr, row.show);
    ASSERT_TRUE(program.started);
    const HWND window = WaitForWindow("Quorvel", 30000);
    ASSERT_NE(window, nullptr);
    // A window not started hidden is shown once its queue first runs empty,
    // which it has done when it answers messages (after the paging server's
    // start).
    if (row.visible) {
        EXPECT_TRUE(WaitUntilVisible(window, true, 10000));
    } else {
        EXPECT_TRUE(WaitUntilAnswering(window, 30000));
        Sleep(1000);
    }
    EXPECT_EQ(IsWindowVisible(window) != FALSE, row.visible);
    EXPECT_EQ(IsIconic(window) != FALSE, row.iconic);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(30000), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartupShowTest, ::testing::ValuesIn(kStartupShows),
                         named_rows::RowName());

// A window titled like the program's whose thread takes no messages, as a
// copy that hangs in a call to the node.
class CHungCopyWindow
{
public:
    CHungCopyWindow()
        : m_hRelease(CreateEventW(nullptr, TRUE, FALSE, nullptr))
        , m_thread([this] {
            m_hWnd = CreateWindowExA(0, "STATIC", "Quorvel", WS_POPUP, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr);
            SetEvent(m_hReady);
            WaitForSingleObject(m_hRelease, INFINITE);
            if (m_hWnd != nullptr)
                DestroyWindow(m_hWnd);
        })
    {
        WaitForSingleObject(m_hReady, 10000);
    }
    ~CHungCopyWindow()
    {
        SetEvent(m_hRelease);
        m_thread.join();
        CloseHandle(m_hRelease);
        CloseHandle(m_hReady);
    }
    CHungCopyWindow(const CHungCopyWindow &) = delete;
    CHungCopyWindow &operator=(const CHungCopyWindow &) = delete;

    HWND Window() const { return m_hWnd; }

private:
    HANDLE m_hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_hRelease;
    HWND m_hWnd = nullptr;
    std::thread m_thread;
};

std::string WindowText(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

TEST(ProgramProcess, ALaterStartTellsThatARunningCopyDoesNotAnswerAndEnds)
{
    CWindowTestLock lock;
    ASSERT_EQ(FindWindowA(nullptr, "Quorvel"), nullptr) << "a copy of the program already runs";
    CHungCopyWindow hung;
    ASSERT_NE(hung.Window(), nullptr);

    CProcess second("");
    ASSERT_TRUE(second.started);
    // The note comes after a few seconds of no answer; it names the cause.
    const HWND note = WaitForWindow("Quorvel: Programmstart", 30000);
    ASSERT_NE(note, nullptr);
    // Its texts are set once the box is made; it answers after that.
    ASSERT_TRUE(WaitUntilAnswering(note, 30000));
    std::string text;
    for (HWND child = GetWindow(note, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        text += WindowText(child) + "\n";
    EXPECT_NE(text.find("antwortet aber nicht"), std::string::npos) << text;
    EXPECT_EQ(second.WaitForExit(0), STILL_ACTIVE);

    // Once the note is taken, this start ends without a window of its own.
    PostMessageW(note, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.WaitForExit(30000), 0u);
    EXPECT_EQ(FindWindowA(nullptr, "Quorvel"), hung.Window());
}

TEST(ProgramProcess, VersionIsAnsweredOnTheOutputWithoutAWindow)
{
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    CProcess program("--version", writeEnd);
    CloseHandle(writeEnd);
    ASSERT_TRUE(program.started);
    // The answer fits the pipe's buffer, so the program never waits for the
    // reader: what it wrote is there once it has ended. The end of the pipe
    // is not waited for, since a helper process of Wine's may hold its
    // write end a while longer.
    EXPECT_EQ(program.WaitForExit(30000), 0u);
    std::string output;
    char buffer[256];
    DWORD available = 0;
    DWORD read = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0
           && ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        output.append(buffer, read);
    CloseHandle(readEnd);
    EXPECT_EQ(output.rfind("quorvel ", 0), 0u) << output;
}

} // namespace

namespace {

std::string VersionString(const std::vector<char> &block, const char *name)
{
    char *value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040704E4\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length) || length == 0)
        return "<missing>";
    return std::string(value);
}

TEST(ProgramFile, CarriesVersionIconAndManifest)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(kProgram, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(kProgram, 0, size, block.data()));
    EXPECT_EQ(VersionString(block, "ProductName"), "Quorvel");
    EXPECT_EQ(VersionString(block, "OriginalFilename"), "quorvel.exe");
    EXPECT_EQ(VersionString(block, "FileVersion"), QUORVEL_VERSION);
    EXPECT_NE(VersionString(block, "FileDescription"), "<missing>");

    const HMODULE program = LoadLibraryExA(kProgram, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(LoadImageW(program, MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, 0), nullptr);
    const HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const char *text = static_cast<const char *>(LockResource(LoadResource(program, manifest)));
    const std::string content(text, SizeofResource(program, manifest));
    EXPECT_NE(content.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(content.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(content.find("level=\"asInvoker\""), std::string::npos);
    FreeLibrary(program);
}

} // namespace
