#pragma once
// The Qt window of a dialog logic: real widgets built from the logic's
// dialog template, positioned in dialog units of the dialog font. It shows
// what the logic sets and reports what the user does; it decides nothing.
#include "app/DialogHost.h"
#include "gui/qt/DialogUnits.h"
#include "gui/qt/TemplateWidgets.h"

#include <QDialog>
#include <QPointer>

#include <cstddef>
#include <map>
#include <vector>

class QEventLoop;
class QMenu;
class QTimer;

namespace resources {
struct CDialogTemplate;
struct CDialogItem;
} // namespace resources

// Standard system commands besides SC_CLOSE.
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_RESTORE = 0xF120;

class CQtDialogHost : public QDialog, public IDialogHost
{
public:
    // Builds the window and its controls from the template the logic names.
    // owner: the window that a modal child is shown over, or nullptr.
    explicit CQtDialogHost(IDialogLogic &logic, QWidget *owner = nullptr);
    ~CQtDialogHost() override;

    // The life of a dialog window, in the dialog manager's order: set-up,
    // the modal loop, destruction. A window that could not be built from a
    // template refuses set-up.
    bool InitDialog();
    // Runs until the dialog is ended and returns its result (-1 when the
    // application was told to quit). With showWhenIdle the window is shown
    // once the loop first idles, should it still be invisible then.
    int RunModalLoop(bool showWhenIdle);
    // Hides the window, tells the logic, stops the timers and detaches.
    void DestroyDialog();
    // All of it for a child dialog: set-up, shown modally over the owner,
    // run, destroyed. Returns the result, IDCANCEL if set-up failed.
    int DoModal();

    // A close request from outside the program: the cancel command that no
    // key press caused.
    void RequestClose();
    // A system command as the system menu, the close box or Alt+F4 give it.
    void SystemCommand(unsigned command);
    void OpenSystemMenu(const QPoint &globalPosition);

    bool IsEnded() const { return m_bEnded; }
    bool IsBuilt() const { return m_pTemplate != nullptr; }
    QWidget *Control(int id) const { return m_widgets.Control(id); }
    // The widget of the template's item at that index (labels and group
    // boxes included), nullptr if there is none.
    QWidget *ItemWidget(std::size_t index) const { return m_widgets.ItemWidget(index); }
    QMenu *SystemMenu() const { return m_pSystemMenu; }
    const CDialogUnits &Units() const { return m_widgets.Units(); }
    int ActiveTimerInterval(int id) const;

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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Alt+Space and Alt+F4 reach the window even from a control that would
    // take them as text.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // QDialog's own ways of ending are not used: the logic ends the dialog.
    void done(int result) override;

private:
    void ConnectNotifications(const resources::CDialogItem &item, QWidget *widget);
    void BuildSystemMenu();
    void PressEnter();
    bool HandleSystemKey(const QKeyEvent &event);
    bool Notifying() const;
    // Runs a nested modal piece (message box, about display) so that ending
    // this dialog closes it too.
    void RunNested(QDialog &dialog);
    // Takes a finished piece, and any already deleted, off the list.
    void ForgetNested(const QDialog &dialog);
    void CloseNestedPieces();
    // The text of a field as the program reads it (see m_givenTexts).
    std::string FieldText(int id, const QString &shown) const;

    IDialogLogic &m_logic;
    const resources::CDialogTemplate *m_pTemplate = nullptr;
    CTemplateWidgets m_widgets;
    std::map<int, QTimer *> m_timers;
    // The bytes each text field was last given, with the text shown for
    // them: bytes that are not UTF-8 show as Windows-1252, and a text the
    // user leaves as it is must come back with the bytes it went in with.
    std::map<int, std::pair<QString, std::string>> m_givenTexts;
    // The tool tips as the program set them.
    std::map<int, std::string> m_toolTips;
    QMenu *m_pSystemMenu = nullptr;
    QEventLoop *m_pLoop = nullptr;
    std::vector<QPointer<QDialog>> m_nested;
    bool m_bAttached = false;
    bool m_bEnded = false;
    bool m_bDestroyed = false;
    int m_nResult = 0;
};
