// The program's own window logic behind the Win32 host: the window is set up
// from the profile, the status line says that there is no paging server,
// clicks write the profile, the close box hides while the poll cycle goes
// on, and the queue dialog runs modally and hands its choice over.
#include "app/QuorvelDlg.h"
#include "gui/win32/Win32DialogHost.h"
#include "resources/ResourceIds.h"
#include "settings/Profile.h"
#include "tests/support/FakePagingServer.h"
#include "tests/support/FakeNodeAccess.h"
#include "tests/support/FakeTraceOutput.h"
#include "tests/support/TempDirectory.h"
#include "tests/windows/gui/WindowTestLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class MainWindowOnWin32 : public testing::Test
{
protected:
    std::string ProfilePath() const { return m_directory.File("quorvel.cfg"); }

    std::string Stored(const std::string &section, const std::string &key) const
    {
        return CProfile(ProfilePath()).GetString(section, key, "<missing>");
    }

    void Open()
    {
        m_dlg = std::make_unique<CQuorvelDlg>(
            CQuorvelServices{m_node, m_trace, m_servers},
            CQuorvelStart{.programPath = m_directory.File("quorvel.exe"),
                          .debug = true,
                          .stateDirectory = m_directory.Path()});
        m_host = std::make_unique<CWin32DialogHost>(*m_dlg);
        ASSERT_TRUE(m_host->Create());
        m_host->ShowWindow(ShowCommand::Show);
    }

    // Runs the window's loop for a while; true when something ended it.
    bool RunFor(UINT milliseconds)
    {
        const UINT_PTR guard = SetTimer(nullptr, 0, milliseconds, nullptr);
        MSG message{};
        while (!m_host->IsEnded() && GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == guard)
                break;
            if (!IsDialogMessageW(m_host->Window(), &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        KillTimer(nullptr, guard);
        return m_host->IsEnded();
    }

    void TearDown() override
    {
        if (m_host != nullptr)
            m_host->DestroyDialog();
        m_host.reset();
        m_dlg.reset();
    }

    CWindowTestLock m_lock;
    TempDirectory m_directory{"quorvel-win32"};
    FakeNodeAccess m_node;
    FakeTraceOutput m_trace;
    // No server registered: the class is unknown.
    FakeServerFactory m_servers = [] {
        FakeServerFactory factory;
        factory.createResult = REGDB_E_CLASSNOTREG;
        return factory;
    }();
    std::unique_ptr<CQuorvelDlg> m_dlg;
    std::unique_ptr<CWin32DialogHost> m_host;
};

TEST_F(MainWindowOnWin32, SetUpFillsTheWindowAndWritesNothing)
{
    Open();
    EXPECT_EQ(m_host->GetControlText(IDC_QUEUE_NAME), "AlarmUserQueue1");
    EXPECT_EQ(m_host->GetControlText(IDC_STATUS).rfind("Norvicaster nicht gefunden (0x80040154) ", 0), 0u)
        << m_host->GetControlText(IDC_STATUS);
    EXPECT_EQ(m_host->GetItemCount(IDC_CONDITION_TYPE), 5);
    EXPECT_EQ(m_host->GetCurSel(IDC_CONDITION_TYPE), 0);
    EXPECT_EQ(m_host->GetCheck(IDC_USE_PRIORITY), 1);
    EXPECT_EQ(m_host->GetCheck(IDC_DIAGNOSE), 1);
    EXPECT_FALSE(m_host->IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_EQ(GetFocus(), m_host->Control(IDC_QUEUE_NAME));
    EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

TEST_F(MainWindowOnWin32, ClickingACheckBoxWritesTheProfile)
{
    Open();
    SendMessageW(m_host->Control(IDC_TRANSFER_GOING), BM_CLICK, 0, 0);
    EXPECT_EQ(Stored("Messages", "TransferGoingMessages"), "1");
}

TEST_F(MainWindowOnWin32, TheCloseBoxHidesAndThePollCycleGoesOn)
{
    Open();
    PostMessageW(m_host->Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(m_host->Control(IDC_TXT_COMMING), WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(m_host->Control(IDC_TXT_COMMING), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(RunFor(3000));
    EXPECT_FALSE(m_host->IsWindowVisible());
    // The start timer looked for the node and the poll timer reads its queue.
    EXPECT_FALSE(m_node.CallsStartingWith("Load").empty());
    EXPECT_FALSE(m_node.CallsStartingWith("Read").empty());
}

TEST_F(MainWindowOnWin32, TheQueueDialogHandsTheTypedNameOver)
{
    Open();
    // Once the dialog runs: a new name in its field, then OK.
    struct CQueueDialogUser
    {
        static void CALLBACK Act(HWND, UINT, UINT_PTR timer, DWORD)
        {
            const HWND dialog = FindWindowW(nullptr, L"Alarm Queue einstellen");
            if (dialog == nullptr)
                return;
            KillTimer(nullptr, timer);
            SetDlgItemTextW(dialog, IDC_QUEUE_COMBO, L"MYQUEUE");
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    };
    // The start sets the profile's queue on its own timer; on a busy machine
    // it would fire inside the dialog's loop, so it runs first.
    for (int wait = 0; wait < 50 && m_node.CallsStartingWith("SetAlarmQueue").empty(); ++wait)
        RunFor(100);
    std::vector<std::string> expected = m_node.CallsStartingWith("SetAlarmQueue");
    expected.push_back("SetAlarmQueue MYQUEUE");
    SetTimer(nullptr, 0, 50, CQueueDialogUser::Act);
    SendMessageW(m_host->Control(IDC_CHOOSE_QUEUE), BM_CLICK, 0, 0);
    EXPECT_EQ(m_host->GetControlText(IDC_QUEUE_NAME), "MYQUEUE");
    EXPECT_EQ(Stored("FIX", "QueueName"), "MYQUEUE");
    EXPECT_EQ(m_node.CallsStartingWith("SetAlarmQueue"), expected);
    EXPECT_TRUE(IsWindowEnabled(m_host->Window()));
}

TEST_F(MainWindowOnWin32, ACloseRequestFromOutsideEndsAndTheEndUnloadsTheNode)
{
    Open();
    PostMessageW(m_host->Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(RunFor(5000));
    m_host->DestroyDialog();
    EXPECT_FALSE(m_node.CallsStartingWith("Unload").empty());
}

} // namespace
