#pragma once
// A host with no window behind it: the logic talks to it until a real host is
// attached, so no handler has to ask whether there is one.
#include "app/DialogHost.h"

class CNullDialogHost : public IDialogHost
{
public:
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

    static CNullDialogHost &Instance();
};
