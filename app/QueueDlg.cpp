/*
 * Lets the user pick or type a queue name and keeps it in m_strQueue. Opening copies the member
 * into the combo box, and OK copies the field back before the dialog ends. Cancelling ends it
 * without that copy, so the member keeps its old value.
 */
#include "app/QueueDlg.h"

#include "app/NullDialogHost.h"
#include "resources/ResourceIds.h"

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares only the prefix's length, folding A to Z; an empty prefix matches any text.
bool BeginsWithIgnoringCase(const std::string &text, const std::string &prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

// Starting on the null host keeps m_pHost valid at all times, so no method tests it.
CQueueDlg::CQueueDlg() : m_pHost(&CNullDialogHost::Instance()) {}

int CQueueDlg::TemplateId() const { return IDD_QUEUE_DIALOG; }

void CQueueDlg::AttachHost(IDialogHost *host)
{
    m_pHost = host != nullptr ? host : &CNullDialogHost::Instance();
}

bool CQueueDlg::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CQueueDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_strQueue = m_pHost->GetControlText(IDC_QUEUE_COMBO);
        return;
    }
    const int count = m_pHost->GetItemCount(IDC_QUEUE_COMBO);
    for (int index = 0; index < count; ++index) {
        // The first match wins, so list order matters: "alarm" selects the first item starting
        // with "Alarm", and an empty name selects item 0.
        if (BeginsWithIgnoringCase(m_pHost->GetItemText(IDC_QUEUE_COMBO, index), m_strQueue)) {
            m_pHost->SetCurSel(IDC_QUEUE_COMBO, index);
            return;
        }
    }
    // Reached when no item matches or the list is empty, which keeps a name typed earlier visible.
    m_pHost->SetControlText(IDC_QUEUE_COMBO, m_strQueue);
}

void CQueueDlg::OnCommand(int, int)
{
    // OK and "Abbrechen" reach OnOK and OnCancelCommand; the combo box's own
    // notifications need no handling.
}

void CQueueDlg::OnSysCommand(unsigned command)
{
    if (command == SC_CLOSE)
        m_pHost->EndDialog(IDCANCEL);
}

// "Abbrechen", Esc and the close box all cancel; nothing is copied.
void CQueueDlg::OnCancelCommand(bool) { m_pHost->EndDialog(IDCANCEL); }

void CQueueDlg::OnOK()
{
    // The field is read before the dialog is ended, while its controls still exist.
    UpdateData(true);
    m_pHost->EndDialog(IDOK);
}

void CQueueDlg::OnTimer(int) {}

void CQueueDlg::OnDestroy() {}
