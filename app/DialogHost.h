#pragma once
// The seam between the window logic and its window. CQuorvelDlg and CQueueDlg
// decide everything; a host only shows what they set and reports what the
// user did. The Qt host (gui/qt) and the Win32 host (gui/win32) implement it
// with controls built from the dialog templates; CNullDialogHost stands in
// while no window is attached; tests implement it in memory with a manual
// clock.
#include <string>

// The notification codes that arrive with OnCommand (BN_CLICKED, EN_CHANGE,
// ...) are the system's own.
#include "platform/WindowsNames.h"

enum class ShowCommand
{
    Hide,
    Show,
    Restore,
    Minimize,
};

class IDialogLogic;

class IDialogHost
{
public:
    virtual ~IDialogHost() = default;

    // Controls, by number. Check state: 0 unchecked, 1 checked, 2 indeterminate.
    // Selected index: -1 when none. For a combo box the text is its edit field.
    virtual std::string GetControlText(int id) const = 0;
    virtual void SetControlText(int id, const std::string &text) = 0;
    virtual int GetCheck(int id) const = 0;
    virtual void SetCheck(int id, int state) = 0;
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int index) = 0;
    virtual int GetItemCount(int id) const = 0;
    virtual std::string GetItemText(int id, int index) const = 0;
    virtual void EnableControl(int id, bool enable) = 0;
    virtual bool IsControlEnabled(int id) const = 0;
    // The text shown when the pointer rests on the control; empty: none.
    virtual void SetControlToolTip(int id, const std::string &text) = 0;
    virtual std::string GetControlToolTip(int id) const = 0;

    // The window.
    virtual void ShowWindow(ShowCommand command) = 0;
    virtual bool IsWindowVisible() const = 0;
    virtual bool IsIconic() const = 0;
    virtual void BringToFront() = 0;
    // Ends the dialog's modal loop with this result.
    virtual void EndDialog(int result) = 0;

    // Timers: SetTimer returns the identifier, or 0 when no timer could be
    // made. A running timer with the same identifier is replaced. Ticks come
    // back as IDialogLogic::OnTimer.
    virtual int SetTimer(int id, unsigned milliseconds) = 0;
    virtual void KillTimer(int id) = 0;

    // Modal pieces; each runs a nested loop, so timers and server events are
    // still delivered while it is open.
    // Message box with the information icon and an OK button, titled with the
    // program's name.
    virtual void MessageBox(const std::string &text) = 0;
    // Runs a child dialog (built from its template) modally over this window
    // and returns its result (IDOK, IDCANCEL).
    virtual int RunModal(IDialogLogic &child) = 0;
    // The about display: the program file's path written with ".EXE" and a
    // second, empty string. Returns false when there is none to show.
    virtual bool ShowAbout(const std::string &programPath, const std::string &second) = 0;
};

// What a host calls on the logic behind it.
class IDialogLogic
{
public:
    virtual ~IDialogLogic() = default;

    // Number of the dialog template the host builds the window from.
    virtual int TemplateId() const = 0;
    // Called once the host's controls exist, before the window is shown.
    virtual void AttachHost(IDialogHost *host) = 0;
    virtual bool OnInitDialog() = 0;
    // Clicks, text changes, selection changes.
    virtual void OnCommand(int id, int code) = 0;
    // System-menu commands (including SC_CLOSE from the close box and Alt+F4).
    virtual void OnSysCommand(unsigned command) = 0;
    // The cancel command (Esc, "Abbrechen", a close request from outside).
    // fromKeyPress tells whether the last input was a key press (Esc).
    virtual void OnCancelCommand(bool fromKeyPress) = 0;
    // The default button or Enter.
    virtual void OnOK() = 0;
    virtual void OnTimer(int id) = 0;
    // The window is being destroyed.
    virtual void OnDestroy() = 0;
};
