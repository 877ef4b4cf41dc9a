// The dialog-host cases (tests/app/DialogHostContractCases.h) against the
// Win32 host: the real dialog made by the dialog manager, driven with the
// messages a user's mouse and keys send.
#include "gui/win32/Win32DialogHost.h"
#include "tests/app/DialogHostContractCases.h"
#include "tests/qt/RecordingLogic.h"
#include "tests/windows/gui/WindowTestLock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class Win32HostDriver
{
public:
    // The automatic check boxes of Windows have two states.
    static constexpr int kThirdCheckState = 1;

    explicit Win32HostDriver(CRecordingLogic &logic) : m_host(logic)
    {
        EXPECT_TRUE(m_host.Create());
        m_host.ShowWindow(ShowCommand::Show);
        // Painted now: the window's first paint, its controls' above all,
        // would come before a timer's tick and take a wait's time under load.
        RedrawWindow(m_host.Window(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    Win32HostDriver(const Win32HostDriver &) = delete;
    Win32HostDriver &operator=(const Win32HostDriver &) = delete;

    IDialogHost &Host() { return m_host; }

    // A button press: the button takes the mouse down and up itself.
    void Click(int id) { SendMessageW(m_host.Control(id), BM_CLICK, 0, 0); }

    // Replaces the field's text as a user does: select everything, type.
    void Type(int id, const std::string &text)
    {
        HWND edit = m_host.Control(id);
        COMBOBOXINFO combo = {};
        combo.cbSize = sizeof combo;
        if (GetComboBoxInfo(edit, &combo) && combo.hwndItem != nullptr)
            edit = combo.hwndItem;
        ASSERT_NE(edit, nullptr) << "no field to type into: " << id;
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        if (text.empty())
            SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
        for (const char c : text)
            SendMessageW(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
    }

    // Chooses an item with the arrow keys, as a user does in a closed list.
    void Select(int id, int index)
    {
        const HWND combo = m_host.Control(id);
        ASSERT_NE(combo, nullptr) << "no list: " << id;
        SetFocus(combo);
        // Bounded: a list that does not move ends the loop, and the case fails.
        for (int step = 0; step < 64 && m_host.GetCurSel(id) != index; ++step) {
            const WPARAM key = m_host.GetCurSel(id) > index ? VK_UP : VK_DOWN;
            SendMessageW(combo, WM_KEYDOWN, key, 0);
            SendMessageW(combo, WM_KEYUP, key, 0);
        }
    }

    // Runs the thread's messages (the timers among them) for that long: a
    // message loop until a timer of the thread's own says the time is up.
    void Wait(int milliseconds)
    {
        const UINT_PTR deadline = ::SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), nullptr);
        ASSERT_NE(deadline, 0u);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.hwnd == nullptr && message.message == WM_TIMER
                && message.wParam == deadline)
                break;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        ::KillTimer(nullptr, deadline);
    }

private:
    // Held while the window titled "Quorvel" exists.
    CWindowTestLock m_lock;
    // Destroys its window when it goes.
    CWin32DialogHost m_host;
};

class HostName
{
public:
    template <typename T> static std::string GetName(int) { return "Win32"; }
};

using Hosts = ::testing::Types<Win32HostDriver>;

} // namespace

namespace dialog_host_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Hosts, DialogHostContract, Hosts, HostName);
} // namespace dialog_host_contract
