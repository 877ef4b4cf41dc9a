// Start-up on Windows: the copy that takes the session's mutex runs, a start
// that finds it held hands over to that copy's window (waiting for it while
// the copy makes it), and the copy that runs registers for a restart with
// its switches.
#include "gui/win32/Win32AppPlatform.h"
#include "gui/win32/Win32DialogHost.h"
#include "resources/ResourceIds.h"
#include "tests/qt/RecordingLogic.h"
#include "tests/windows/gui/WindowTestLock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RestartRegistration, TheStartsSwitchesQuotedAsTheRuntimeReadsThem)
{
    std::wstring line;
    unsigned flags = 0;
    CWin32AppPlatform platform(nullptr, [&](const std::wstring &commandLine, unsigned given) {
        line = commandLine;
        flags = given;
        return 0L;
    });
    platform.RegisterForRestart(
        {"/HIDE", "/DELAY:5", "/DEBUG", "C:\\Program Files\\x", "say \"hi\"", ""});
    EXPECT_EQ(line, L"/HIDE /DELAY:5 /DEBUG \"C:\\Program Files\\x\" \"say \\\"hi\\\"\" \"\"");
    // Restarted after a crash or a hang, not after a reboot (the autostart
    // starts it then).
    EXPECT_EQ(flags, static_cast<unsigned>(RESTART_NO_REBOOT));

    platform.RegisterForRestart({});
    EXPECT_EQ(line, L"");
}

TEST(RestartRegistration, BackslashesBeforeAQuoteAreDoubled)
{
    EXPECT_EQ(RestartCommandLine({"a b\\"}), L"\"a b\\\\\"");
    EXPECT_EQ(RestartCommandLine({"a\\\"b"}), L"\"a\\\\\\\"b\"");
    EXPECT_EQ(RestartCommandLine({"C:\\dir\\"}), L"C:\\dir\\");
}

// Another copy: it holds the mutex, and makes its window only after a while.
class CStartingCopy
{
public:
    CStartingCopy(DWORD windowAfterMs, DWORD releaseAfterMs)
    {
        m_hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([=, this] {
            const HANDLE mutex = CreateMutexW(nullptr, TRUE, kOneCopyMutexName);
            SetEvent(m_hHeld);
            const DWORD start = GetTickCount();
            HWND window = nullptr;
            bool released = false;
            while (WaitForSingleObject(m_hStop, 0) == WAIT_TIMEOUT) {
                const DWORD now = GetTickCount() - start;
                if (window == nullptr && windowAfterMs != INFINITE && now >= windowAfterMs)
                    window = CreateWindowExA(0, "STATIC", "Quorvel", WS_POPUP, 0, 0, 10, 10,
                                             nullptr, nullptr, nullptr, nullptr);
                if (!released && releaseAfterMs != INFINITE && now >= releaseAfterMs)
                    released = ReleaseMutex(mutex) != FALSE;
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&message);
                Sleep(10);
            }
            if (window != nullptr)
                DestroyWindow(window);
            if (!released)
                ReleaseMutex(mutex);
            CloseHandle(mutex);
        });
        WaitForSingleObject(m_hHeld, 10000);
    }
    ~CStartingCopy()
    {
        SetEvent(m_hStop);
        m_thread.join();
        CloseHandle(m_hHeld);
        CloseHandle(m_hStop);
    }

private:
    HANDLE m_hHeld;
    HANDLE m_hStop;
    std::thread m_thread;
};

TEST(OneCopy, AStartWhileTheFirstMakesItsWindowHandsOverToIt)
{
    CWindowTestLock lock;
    CStartingCopy first(800, INFINITE);
    CWin32AppPlatform second;
    EXPECT_TRUE(second.HandOverToRunningCopy());
}

TEST(OneCopy, AStartAfterTheFirstLetGoRuns)
{
    CWindowTestLock lock;
    CStartingCopy ending(INFINITE, 500);
    {
        CWin32AppPlatform next;
        EXPECT_FALSE(next.HandOverToRunningCopy());
        // It holds the mutex now: a further start does not run.
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, kOneCopyMutexName);
        std::thread([&] {
            EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        }).join();
        CloseHandle(mutex);
    }
}

// The end of the session comes as a message sent while the window's loop
// waits in GetMessage: the loop must end with it, though no message is
// posted to the window it has just destroyed.
TEST(SessionEnd, TheLoopWaitingForAMessageEnds)
{
    CRecordingLogic logic{IDD_QUORVEL_DIALOG};
    CWin32DialogHost host(logic);
    ASSERT_TRUE(host.Create());
    const HWND window = host.Window();
    std::thread session([window] {
        Sleep(300);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000,
                            &ignored);
    });
    // A guard against a loop that never ends: a thread message 5 s later.
    const DWORD loopThread = GetCurrentThreadId();
    const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread guard([loopThread, ended] {
        if (WaitForSingleObject(ended, 5000) == WAIT_TIMEOUT)
            PostThreadMessageW(loopThread, WM_QUIT, 0, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    host.RunModalLoop(false);
    const auto took = std::chrono::steady_clock::now() - start;
    SetEvent(ended);
    session.join();
    guard.join();
    CloseHandle(ended);
    // The guard's quit, if it was not needed, is taken off the queue again.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {}
    EXPECT_TRUE(host.SessionEnded());
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(logic.m_calls.back(), "detach");
}

} // namespace
