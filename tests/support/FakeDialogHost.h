#pragma once
// A window in memory with a manual clock, its controls made from the same
// dialog templates as the real window's. Controls keep text, check state,
// selection, items and enabled state. Notifications arrive where a real
// control sends them (the contract tests in tests/qt hold it to the Qt host):
// every user action, and of the program's changes only a new text in an edit
// box. Timers fire when the test advances the clock.
#include "app/DialogHost.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeDialogHost : public IDialogHost
{
public:
    // The controls of the given template, with the items of its lists.
    explicit FakeDialogHost(int templateId);

    // Attaches the logic and calls OnInitDialog, as a front end does.
    bool Open(IDialogLogic &logic);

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

    // What the user does. A click on the OK or cancel button is that command.
    void Click(int id);
    void Type(int id, const std::string &text);
    void Select(int id, int index);
    void PressOK();
    void PressCancel();

    // The manual clock: fires every timer that falls due, in time order.
    void Advance(long milliseconds);
    long Now() const { return m_now; }
    bool HasTimer(int id) const { return m_timers.count(id) != 0; }
    unsigned TimerPeriod(int id) const;
    std::size_t RunningTimers() const { return m_timers.size(); }

    // Settings of the fake.
    bool timersFail = false;
    bool aboutAvailable = true;
    // Acts on the child dialog while it runs modally (the nested loop).
    std::function<void(FakeDialogHost &child)> modalScript;

    // What happened.
    std::vector<int> endResults;
    std::vector<ShowCommand> showCommands;
    std::vector<std::string> messageBoxes;
    std::vector<std::pair<std::string, std::string>> aboutCalls;
    std::vector<std::string> statusHistory;  // every text set into control 1002
    int modalRuns = 0;

private:
    enum class Kind
    {
        Other,
        EditBox,
        PushButton,
        CheckBox,
        RadioButton,
        List, // a list the user cannot type into
        Combo, // a field with a list
    };
    struct Control
    {
        Kind kind = Kind::Other;
        std::string text;
        int check = 0;
        int curSel = -1;
        std::vector<std::string> items;
        bool enabled = true;
        std::string toolTip;
        // The radio buttons of this one's group, in template order.
        std::vector<int> group;
    };
    struct Timer
    {
        unsigned period;
        long due;
    };

    Control &At(int id);
    const Control &At(int id) const;
    void Notify(int id, int code);

    int m_templateId;
    IDialogLogic *m_pLogic = nullptr;
    std::map<int, Control> m_controls;
    std::map<int, Timer> m_timers;
    long m_now = 0;
    bool m_visible = false;
    bool m_iconic = false;
};
