#pragma once
// The Win32 window of a dialog logic: a real dialog made by the dialog
// manager from the logic's template (CDialogTemplateBuilder), so that the
// system lays it out in dialog units. It shows what the logic sets and
// reports what the user does; it decides nothing. Everything runs on the
// thread that made it, and every wait is a message loop: timers and other
// messages keep arriving while a message box or a child dialog is open.
#include "app/DialogHost.h"
#include "gui/win32/DialogTemplateBuilder.h"
#include "gui/win32/LastTakenMessage.h"

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace resources {
struct CDialogTemplate;
}

class CWin32DialogHost : public IDialogHost
{
public:
    // owner: the window a modal child is shown over, or nullptr.
    explicit CWin32DialogHost(IDialogLogic &logic, CWin32DialogHost *owner = nullptr);
    ~CWin32DialogHost() override;
    CWin32DialogHost(const CWin32DialogHost &) = delete;
    CWin32DialogHost &operator=(const CWin32DialogHost &) = delete;

    // The main window's life, in the dialog manager's order: the modeless
    // window made and set up (hidden); the loop; destruction.
    bool Create();
    // Runs until the dialog is ended and returns its result (-1 after a quit
    // message). With showWhenIdle the window is shown once the queue first
    // runs empty, should it still be invisible then.
    int RunModalLoop(bool showWhenIdle);
    // Destroys the window: the logic's OnDestroy runs, its timers end.
    void DestroyDialog();
    // A child dialog: made, run modally over its owner (disabled meanwhile)
    // and destroyed. Returns the result, IDCANCEL if it could not be made.
    int DoModal();

    HWND Window() const { return m_hWnd; }
    bool IsEnded() const { return m_bEnded; }
    // The session ended (WM_ENDSESSION): the window has been destroyed in
    // order, and the process is to end.
    bool SessionEnded() const { return m_bSessionEnded; }
    bool IsBuilt() const { return m_pTemplate != nullptr; }
    HWND Control(int id) const;

    // IDialogHost
    std::string GetControlText(int id) const override;
    void SetControlText(int id, const std::string &text) override;
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;
    int GetItemCount(int id) const override;
    std::string GetItemText(int id, int index) const override;
    void EnableControl(int id, bool enable) override;
    bool IsControlEnabled(int id) const override;
    void SetControlToolTip(int id, const std::string &text) override;
    std::string GetControlToolTip(int id) const override;
    void ShowWindow(ShowCommand command) override;
    bool IsWindowVisible() const override;
    bool IsIconic() const override;
    void BringToFront() override;
    void EndDialog(int result) override;
    int SetTimer(int id, unsigned milliseconds) override;
    void KillTimer(int id) override;
    void MessageBox(const std::string &text) override;
    int RunModal(IDialogLogic &child) override;
    bool ShowAbout(const std::string &programPath, const std::string &second) override;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam);
    BOOL InitDialog();
    void FillLists();
    void FitLabelsToTexts();
    void SetIcons();
    void BuildSystemMenu();
    void CenterOverOwner();
    bool HandleCommand(int id, int code);
    bool HandleSysCommand(unsigned command);
    void OnWindowDestroyed();
    void CloseNestedPieces();
    bool Notifying() const { return m_bAttached && !m_bDestroyed; }

    IDialogLogic &m_logic;
    CWin32DialogHost *m_pOwner;
    const resources::CDialogTemplate *m_pTemplate;
    std::unique_ptr<CDialogTemplateBuilder> m_pBuilt;
    CLastTakenMessage m_lastMessage;
    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    std::set<int> m_timers;
    // The tool tips of the controls, made with the first.
    HWND m_hToolTip = nullptr;
    std::map<int, std::string> m_toolTips;
    // The child dialog running modally over this window, if any.
    CWin32DialogHost *m_pChild = nullptr;
    bool m_bModal = false;
    bool m_bAttached = false;
    bool m_bEnded = false;
    bool m_bDestroyed = false;
    bool m_bSessionEnded = false;
    int m_nResult = 0;
};

// The program's name, the title of its message boxes: the program file's
// name without its extension.
std::wstring ProgramName();
