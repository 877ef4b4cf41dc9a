#include "app/NullDialogHost.h"

#include "resources/ResourceIds.h"

std::string CNullDialogHost::GetControlText(int) const { return {}; }
void CNullDialogHost::SetControlText(int, const std::string &) {}
int CNullDialogHost::GetCheck(int) const { return 0; }
void CNullDialogHost::SetCheck(int, int) {}
int CNullDialogHost::GetCurSel(int) const { return -1; }
void CNullDialogHost::SetCurSel(int, int) {}
int CNullDialogHost::GetItemCount(int) const { return 0; }
std::string CNullDialogHost::GetItemText(int, int) const { return {}; }
void CNullDialogHost::EnableControl(int, bool) {}
bool CNullDialogHost::IsControlEnabled(int) const { return false; }
void CNullDialogHost::SetControlToolTip(int, const std::string &) {}
std::string CNullDialogHost::GetControlToolTip(int) const
{
    return {};
}

void CNullDialogHost::ShowWindow(ShowCommand) {}
bool CNullDialogHost::IsWindowVisible() const { return false; }
bool CNullDialogHost::IsIconic() const { return false; }
void CNullDialogHost::BringToFront() {}
void CNullDialogHost::EndDialog(int) {}

// No timer can be made without a window.
int CNullDialogHost::SetTimer(int, unsigned) { return 0; }
void CNullDialogHost::KillTimer(int) {}

void CNullDialogHost::MessageBox(const std::string &) {}
// Reports a cancelled dialog without running the child, so a caller that acts on IDOK alone
// changes nothing.
int CNullDialogHost::RunModal(IDialogLogic &) { return IDCANCEL; }
bool CNullDialogHost::ShowAbout(const std::string &, const std::string &) { return false; }

// Created at the first call and shared from then on; it holds no state, and callers must not
// delete it.
CNullDialogHost &CNullDialogHost::Instance()
{
    static CNullDialogHost host;
    return host;
}
