// The Win32 dialog host with a recording logic: notifications reach the
// logic, the close box hides, Esc and Enter end nothing, a close request
// from outside ends, timers tick also inside a message box and a child
// dialog, the child runs modally, the session's end destroys in order.
#include "gui/win32/Win32DialogHost.h"
#include "resources/ResourceIds.h"
#include "tests/qt/RecordingLogic.h"
#include "tests/windows/gui/WindowTestLock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace {

// The result with which the guard timer ends a loop that nothing else ended.
constexpr int kGuardResult = 77;
// Kept apart from the ids 5, 6 and 7 the tests use for their own timers, because Run takes this id
// for itself.
constexpr int kGuardTimer = 99;

// Each test gets a new, shown dialog whose logic writes every notification into m_calls as text.
// Sent messages take effect before the next statement; posted ones need Run to process them.
class MainWindowHost : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so tests can rely on a window.
        ASSERT_TRUE(host.Create());
        host.ShowWindow(ShowCommand::Show);
    }

    // Runs the window's loop until it ends, or for guardMs at most.
    int Run(unsigned guardMs = 1500)
    {
        // The test's handler is copied and wrapped, so it still gets every timer but the guard. It
        // must be set before Run: setting it later would replace the wrapper, and the guard could
        // no longer end the loop. With nothing else to end it, Run(500) returns 77 after about
        // half a second.
        auto previous = logic.m_onTimer;
        logic.m_onTimer = [this, previous](int id) {
            if (id == kGuardTimer)
                host.EndDialog(kGuardResult);
            else if (previous)
                previous(id);
        };
        host.SetTimer(kGuardTimer, guardMs);
        return host.RunModalLoop(false);
    }

    HWND Control(int id) const { return host.Control(id); }

    // The order matters, as members are destroyed in reverse: the host goes first, while the logic
    // it refers to still exists, and the lock is released only after the window is gone.
    CWindowTestLock lock;
    CRecordingLogic logic{IDD_QUORVEL_DIALOG};
    CWin32DialogHost host{logic};
};

TEST_F(MainWindowHost, SetUpAttachesThenInitialises)
{
    // SetUp has done the work already. The exact list also shows that making and showing the
    // dialog recorded nothing else.
    EXPECT_THAT(logic.m_calls, ElementsAre("attach", "init"));
}

TEST_F(MainWindowHost, UserActionsReachTheLogicAsTheirNotifications)
{
    SendMessageW(Control(IDC_TRANSFER_GOING), BM_CLICK, 0, 0);
    // The text holds the control's id and the notification code: 0 is BN_CLICKED, 768 is
    // EN_CHANGE, and 1 for the list below is CBN_SELCHANGE.
    EXPECT_THAT(logic.m_calls, Contains("command 1006 0"));
    EXPECT_EQ(host.GetCheck(IDC_TRANSFER_GOING), 1);

    SendMessageW(Control(IDC_SIGN_MODE_DELETE), BM_CLICK, 0, 0);
    EXPECT_THAT(logic.m_calls, Contains("command 1018 0"));

    SetFocus(Control(IDC_TXT_COMMING));
    SendMessageW(Control(IDC_TXT_COMMING), WM_CHAR, 'K', 0);
    EXPECT_THAT(logic.m_calls, Contains("command 1009 768"));
    EXPECT_EQ(host.GetControlText(IDC_TXT_COMMING), "K");

    // A new choice in the list, made with the keyboard.
    SendMessageW(Control(IDC_CONDITION_TYPE), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_THAT(logic.m_calls, Contains("command 1015 1"));
    EXPECT_GE(host.GetCurSel(IDC_CONDITION_TYPE), 0);

    SendMessageW(Control(IDC_CHOOSE_QUEUE), BM_CLICK, 0, 0);
    EXPECT_THAT(logic.m_calls, Contains("command 1003 0"));
}

TEST_F(MainWindowHost, ProgramChangesAreShownAndOnlyATextChangeNotifies)
{
    // Drops "attach" and "init", so that the final check sees only what the changes below cause.
    logic.m_calls.clear();
    // The literal is split because "e" is a hexadecimal digit and would otherwise become part of
    // the escape. The host takes single-byte text; the window must show the matching Unicode
    // letters.
    host.SetControlText(IDC_STATUS, std::string("Gr\xfc\xdf" "e"));
    EXPECT_EQ(host.GetControlText(IDC_STATUS), std::string("Gr\xfc\xdf" "e"));
    wchar_t shown[32] = {};
    GetWindowTextW(Control(IDC_STATUS), shown, 32);
    EXPECT_STREQ(shown, L"Gr\u00fc\u00dfe");
    host.SetCheck(IDC_ADD_NODE, 1);
    host.SetCurSel(IDC_CONDITION_TYPE, 3);
    // Setting the text of the list selects the item that reads so, moving the choice from 3 to 0.
    // An index past the end, such as 9 below, clears the choice and gives -1.
    host.SetControlText(IDC_CONDITION_TYPE, "Meldungen immer weiterleiten");
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), 0);
    host.SetCurSel(IDC_CONDITION_TYPE, 9);
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), -1);
    host.EnableControl(IDC_CONDITION_TEXT, false);
    EXPECT_FALSE(host.IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_EQ(host.GetCheck(IDC_ADD_NODE), 1);
    // Only the status text reports a change. The check mark, the list choices, the list's text and
    // the disabling stay silent.
    EXPECT_THAT(logic.m_calls, ElementsAre("command 1002 768"));
}

TEST_F(MainWindowHost, TheCloseBoxOnlyHides)
{
    PostMessageW(host.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    // The guard's result is the proof here: had the close box ended the dialog, Run would have
    // returned something else before 500 ms were over.
    EXPECT_EQ(Run(500), kGuardResult);
    EXPECT_THAT(logic.m_calls, Contains("syscommand " + std::to_string(SC_CLOSE)));
    EXPECT_FALSE(host.IsWindowVisible());
}

TEST_F(MainWindowHost, TheProgramsSystemCommandsReachTheLogic)
{
    // Posted messages keep their order, so the first command is handled before IDM_QUIT ends the
    // loop. The ids 48 and 32 are multiples of 16, as Windows uses the low four bits of a system
    // command itself.
    PostMessageW(host.Window(), WM_SYSCOMMAND, IDM_DLL_VERSIONS, 0);
    PostMessageW(host.Window(), WM_SYSCOMMAND, IDM_QUIT, 0);
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_THAT(logic.m_calls, Contains("syscommand 48"));
    EXPECT_THAT(logic.m_calls, Contains("syscommand 32"));
}

TEST_F(MainWindowHost, EscAndEnterEndNothing)
{
    SetFocus(Control(IDC_TXT_GOING));
    // Keys are posted, not sent: the dialog manager turns Esc and Enter into commands while the
    // loop takes them from the queue, and a sent key would go past it.
    PostMessageW(Control(IDC_TXT_GOING), WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(Control(IDC_TXT_GOING), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Run(500), kGuardResult);
    EXPECT_THAT(logic.m_calls, Contains("cancel key"));
    EXPECT_THAT(logic.m_calls, Contains("ok"));
    // Contains compares whole entries, so "cancel key" does not count as "cancel", the entry that
    // a close request leaves.
    EXPECT_THAT(logic.m_calls, Not(Contains("cancel")));
    EXPECT_TRUE(host.IsWindowVisible());
}

TEST_F(MainWindowHost, ACloseRequestFromOutsideEnds)
{
    PostMessageW(host.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_THAT(logic.m_calls, Contains("cancel"));
    // Ending the loop leaves the window in place; it is destroyed only here. The last two entries
    // show that the logic hears "destroy" before it is detached.
    host.DestroyDialog();
    EXPECT_EQ(logic.m_calls.back(), "detach");
    EXPECT_EQ(logic.m_calls[logic.m_calls.size() - 2], "destroy");
}

TEST_F(MainWindowHost, TimersTickUntilKilled)
{
    int ticks = 0;
    logic.m_onTimer = [&](int id) {
        // The third tick kills timer 5 and starts timer 6 at 50 ms. That is longer than two
        // periods of 20 ms, so a timer 5 that went on would push the count past 3 before the loop
        // ends.
        if (id == 5 && ++ticks == 3) {
            host.KillTimer(5);
            host.SetTimer(6, 50);
        } else if (id == 6) {
            host.EndDialog(IDOK);
        }
    };
    EXPECT_EQ(host.SetTimer(5, 20), 5);
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(logic.CountOf("timer 5"), 3);
    EXPECT_EQ(logic.CountOf("timer 6"), 1);
}

TEST_F(MainWindowHost, TimersTickWhileAMessageBoxIsOpenAndEndingClosesIt)
{
    int ticksInBox = 0;
    bool inBox = false;
    logic.m_onTimer = [&](int id) {
        if (id != 5)
            return;
        // The first tick opens the box and stays inside MessageBox. Later ticks enter this handler
        // again from the box's own loop, find inBox set and are counted; the third of them ends
        // the dialog.
        if (!inBox) {
            inBox = true;
            host.MessageBox("FIX DLL Versionen");
            inBox = false;
            return;
        }
        if (++ticksInBox == 3)
            host.EndDialog(IDCANCEL); // closes the box too
    };
    host.SetTimer(5, 30);
    EXPECT_EQ(Run(5000), IDCANCEL);
    EXPECT_EQ(ticksInBox, 3);
    // False only if MessageBox returned, so the box was closed before Run came back.
    EXPECT_FALSE(inBox);
}

TEST_F(MainWindowHost, TheAboutDisplayNamesVersionAndProgramFile)
{
    bool shown = false;
    std::wstring text;
    logic.m_onTimer = [&](int id) {
        if (id == 5) {
            host.KillTimer(5);
            // Timer 6 has to start first, because ShowAbout returns only when its box is closed.
            // Its ticks find the box from inside and press OK.
            host.SetTimer(6, 50);
            shown = host.ShowAbout("C:\\Programme\\Quorvel\\QUORVEL.EXE", "");
            host.EndDialog(IDOK);
            return;
        }
        const HWND box = FindWindowW(nullptr, L"Info \u00fcber Quorvel");
        if (box == nullptr)
            return;
        // The texts of the box's direct children are joined without a separator, so each expected
        // text must lie within one control.
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t part[512] = {};
            GetWindowTextW(child, part, 512);
            text += part;
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    host.SetTimer(5, 10);
    EXPECT_EQ(Run(5000), IDOK);
    EXPECT_TRUE(shown);
    EXPECT_NE(text.find(L"Quorvel " QUORVEL_WIDE_VERSION), std::wstring::npos);
    EXPECT_NE(text.find(L"Programmdatei: C:\\Programme\\Quorvel\\QUORVEL.EXE"), std::wstring::npos);
    EXPECT_NE(text.find(L"Norvicaster"), std::wstring::npos);
}

TEST_F(MainWindowHost, TheChildRunsModallyWhileTheOwnersTimersTick)
{
    CRecordingLogic child(IDD_QUEUE_DIALOG);
    int ticks = 0;
    bool ownerDisabled = false;
    logic.m_onTimer = [&](int id) {
        // The order of the test matters: only timer 5 advances the count, and the rest runs once,
        // at its third tick.
        if (id != 5 || ++ticks != 3)
            return;
        ownerDisabled = !IsWindowEnabled(host.Window());
        const HWND dialog = FindWindowW(nullptr, L"Alarm Queue einstellen");
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    // Started from the child's initialisation, so the owner's timer ticks while the child is open.
    child.m_onInit = [&](IDialogHost &) { host.SetTimer(5, 30); };
    int result = 0;
    // The capture copies the handler above before the assignment replaces it, so both stay in use:
    // timer 7 opens the child and the others go on to onTick.
    logic.m_onTimer = [&, onTick = logic.m_onTimer](int id) {
        if (id == 7) {
            // RunModal blocks, and timers go on inside it. Left running, timer 7 would open a
            // second child from within the first.
            host.KillTimer(7);
            result = host.RunModal(child);
            host.EndDialog(IDOK);
        } else {
            onTick(id);
        }
    };
    host.SetTimer(7, 10);
    EXPECT_EQ(Run(5000), IDOK);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_THAT(child.m_calls, ElementsAre("attach", "init", "ok", "destroy", "detach"));
    EXPECT_TRUE(IsWindowEnabled(host.Window()));
}

TEST_F(MainWindowHost, EscInTheChildCancelsIt)
{
    CRecordingLogic child(IDD_QUEUE_DIALOG);
    child.m_onInit = [&](IDialogHost &childHost) {
        auto &win32 = static_cast<CWin32DialogHost &>(childHost);
        // Posted during initialisation, the key waits in the queue until the child's own loop
        // takes it.
        PostMessageW(win32.Control(IDC_QUEUE_COMBO), WM_KEYDOWN, VK_ESCAPE, 0);
        (void)win32;
    };
    int result = 0;
    logic.m_onTimer = [&](int id) {
        if (id == 7) {
            host.KillTimer(7);
            result = host.RunModal(child);
            host.EndDialog(IDOK);
        }
    };
    host.SetTimer(7, 10);
    EXPECT_EQ(Run(5000), IDOK);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_THAT(child.m_calls, Contains("cancel key"));
}

TEST_F(MainWindowHost, TypingIntoTheChildsListFieldNotifiesAndOkEndsIt)
{
    CRecordingLogic child(IDD_QUEUE_DIALOG);
    std::string typed;
    child.m_onInit = [&](IDialogHost &childHost) {
        auto &win32 = static_cast<CWin32DialogHost &>(childHost);
        // The text field is a child window of the combo box, and typed characters must go to it.
        // The letter is posted before Enter, so the change is reported before OK ends the dialog.
        const HWND field = GetWindow(win32.Control(IDC_QUEUE_COMBO), GW_CHILD);
        SetFocus(field);
        PostMessageW(field, WM_CHAR, 'Q', 0);
        PostMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    };
    child.m_onTimer = nullptr;
    int result = 0;
    logic.m_onTimer = [&](int id) {
        if (id == 7) {
            host.KillTimer(7);
            result = host.RunModal(child);
            host.EndDialog(IDOK);
        }
    };
    host.SetTimer(7, 10);
    EXPECT_EQ(Run(5000), IDOK);
    EXPECT_EQ(result, IDOK);
    // Code 5 is CBN_EDITCHANGE: the list reports typing with its own code, unlike the 768 of a
    // plain edit field.
    EXPECT_THAT(child.m_calls, Contains("command 1001 5"));
    EXPECT_THAT(child.m_calls, Contains("ok"));
}

TEST_F(MainWindowHost, ACloseRequestWhileTheChildRunsEndsBoth)
{
    CRecordingLogic child(IDD_QUEUE_DIALOG);
    // The request goes to the owner but is processed by the child's loop, the one running at that
    // time.
    child.m_onInit = [&](IDialogHost &) { PostMessageW(host.Window(), WM_CLOSE, 0, 0); };
    int result = 0;
    logic.m_onTimer = [&](int id) {
        if (id == 7) {
            host.KillTimer(7);
            // No EndDialog follows here, unlike in the tests above, so the result of Run can only
            // come from the close request.
            result = host.RunModal(child);
        }
    };
    host.SetTimer(7, 10);
    EXPECT_EQ(Run(5000), IDCANCEL);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_THAT(logic.m_calls, Contains("cancel"));
    // The child gets neither "ok" nor "cancel": it is ended from outside, yet still destroyed and
    // detached in order.
    EXPECT_THAT(child.m_calls, ElementsAre("attach", "init", "destroy", "detach"));
}

TEST_F(MainWindowHost, AltF4IsTheCloseCommandAndOnlyHides)
{
    // Alt held: bit 29 of the key message's data.
    PostMessageW(host.Window(), WM_SYSKEYDOWN, VK_F4, 1 << 29);
    // Windows turns Alt+F4 into the system command SC_CLOSE, so the outcome equals that of the
    // close box: the window hides and the guard ends the loop.
    EXPECT_EQ(Run(500), kGuardResult);
    EXPECT_THAT(logic.m_calls, Contains("syscommand " + std::to_string(SC_CLOSE)));
    EXPECT_FALSE(host.IsWindowVisible());
}

TEST_F(MainWindowHost, TheSessionsEndDestroysInOrder)
{
    logic.m_onTimer = [&](int id) {
        if (id == 5)
            SendMessageW(host.Window(), WM_ENDSESSION, TRUE, 0);
    };
    host.SetTimer(5, 20);
    // No handler ends the dialog, so a result other than the guard's shows that the session's end
    // also stopped the loop.
    EXPECT_NE(Run(), kGuardResult);
    // Fatal on purpose: with fewer than two entries the index below would wrap around.
    ASSERT_GE(logic.m_calls.size(), 2u);
    EXPECT_EQ(logic.m_calls[logic.m_calls.size() - 2], "destroy");
    EXPECT_EQ(logic.m_calls.back(), "detach");
    EXPECT_EQ(host.Window(), nullptr);
}

} // namespace
