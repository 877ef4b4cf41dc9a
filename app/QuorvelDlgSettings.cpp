// The forwarding settings of the main window: loaded once at set-up, shown
// in the controls, and written to the profile the moment a control changes.
#include "app/QuorvelDlg.h"

#include "app/QueueDlg.h"
#include "forwarding/NodeAccess.h"
#include "forwarding/WhiteSpace.h"
#include "resources/ResourceIds.h"
#include "settings/Profile.h"
#include "util/TextHelpers.h"

void CQuorvelDlg::LoadSettings()
{
    m_strProfilePath = ReplaceExtension(m_strProgramPath, "cfg");
    CProfile profile(m_strProfilePath);

    CSection fix(profile, "FIX");
    fix.GetString("QueueName", QueueName, kDefaultQueueName);

    CSection messages(profile, "Messages");
    messages.GetInt("TransferAreasAtoP", TransferAreasAtoP, 0);
    messages.GetInt("TransferGoingMessages", TransferGoingMessages, 0);
    messages.GetInt("UseMessagePriority", UseMessagePriority, 1);
    messages.GetInt("AddNode", AddNode, 0);
    messages.GetInt("AddTag", AddTag, 0);
    messages.GetInt("AddUserText1", AddUserText1, 0);
    messages.GetInt("AddUserText2", AddUserText2, 0);
    messages.GetString("TxtComming", TxtComming, "");
    messages.GetString("TxtGoing", TxtGoing, "");
    messages.GetString("TxtLoLo", TxtLoLo, "");
    messages.GetString("TxtLo", TxtLo, "");
    messages.GetString("TxtHi", TxtHi, "");
    messages.GetString("TxtHiHi", TxtHiHi, "");
    messages.GetInt("ConditionType", ConditionType, 0);
    messages.GetString("ConditionText", ConditionText, "");

    CSection signing(profile, "Signing");
    signing.GetInt("SignFixToNorv", SignFixToNorv, 1);
    signing.GetInt("SignFixToNorvMode", SignFixToNorvMode, 0);
    signing.GetInt("SignNorvToFix", SignNorvToFix, 1);
}

void CQuorvelDlg::ExchangeCheck(int id, int &value, bool save)
{
    if (save) {
        value = m_pHost->GetCheck(id);
        return;
    }
    if (value < 0 || value > 2)
        value = 0;
    m_pHost->SetCheck(id, value);
}

void CQuorvelDlg::ExchangeText(int id, std::string &value, bool save)
{
    if (save)
        value = m_pHost->GetControlText(id);
    else
        m_pHost->SetControlText(id, value);
}

void CQuorvelDlg::UpdateData(bool saveAndValidate)
{
    const bool save = saveAndValidate;
    const bool wasFilling = m_bFillingControls;
    if (!save)
        m_bFillingControls = true;

    int diagnose = m_bDiagnose ? 1 : 0;
    ExchangeCheck(IDC_DIAGNOSE, diagnose, save);
    m_bDiagnose = diagnose != 0;
    ExchangeText(IDC_QUEUE_NAME, QueueName, save);
    ExchangeCheck(IDC_TRANSFER_AREAS_A_TO_P, TransferAreasAtoP, save);
    ExchangeCheck(IDC_TRANSFER_GOING, TransferGoingMessages, save);
    ExchangeCheck(IDC_SIGN_FIX_TO_NORV, SignFixToNorv, save);
    ExchangeCheck(IDC_SIGN_NORV_TO_FIX, SignNorvToFix, save);
    ExchangeCheck(IDC_USE_PRIORITY, UseMessagePriority, save);
    ExchangeText(IDC_TXT_COMMING, TxtComming, save);
    ExchangeText(IDC_TXT_GOING, TxtGoing, save);
    ExchangeCheck(IDC_ADD_NODE, AddNode, save);
    ExchangeCheck(IDC_ADD_TAG, AddTag, save);
    ExchangeCheck(IDC_ADD_USER_TEXT1, AddUserText1, save);
    ExchangeCheck(IDC_ADD_USER_TEXT2, AddUserText2, save);
    ExchangeText(IDC_CONDITION_TEXT, ConditionText, save);

    if (save) {
        ConditionType = m_pHost->GetCurSel(IDC_CONDITION_TYPE);
    } else {
        // A stored value that is no item index shows no selection.
        const bool isItem = ConditionType >= 0
                            && ConditionType < m_pHost->GetItemCount(IDC_CONDITION_TYPE);
        m_pHost->SetCurSel(IDC_CONDITION_TYPE, isItem ? ConditionType : -1);
    }

    if (save) {
        if (m_pHost->GetCheck(IDC_SIGN_MODE_ACK) == 1)
            SignFixToNorvMode = 0;
        else if (m_pHost->GetCheck(IDC_SIGN_MODE_DELETE) == 1)
            SignFixToNorvMode = 1;
        else
            SignFixToNorvMode = -1;
    } else {
        m_pHost->SetCheck(IDC_SIGN_MODE_ACK, SignFixToNorvMode == 0 ? 1 : 0);
        m_pHost->SetCheck(IDC_SIGN_MODE_DELETE, SignFixToNorvMode == 1 ? 1 : 0);
    }

    ExchangeText(IDC_TXT_LOLO, TxtLoLo, save);
    ExchangeText(IDC_TXT_LO, TxtLo, save);
    ExchangeText(IDC_TXT_HI, TxtHi, save);
    ExchangeText(IDC_TXT_HIHI, TxtHiHi, save);

    m_bFillingControls = wasFilling;
}

void CQuorvelDlg::ApplyConditionTextEnabling()
{
    m_pHost->EnableControl(IDC_CONDITION_TEXT, ConditionType != 0);
}

void CQuorvelDlg::ApplySignModeEnabling()
{
    m_pHost->EnableControl(IDC_SIGN_MODE_DELETE, SignFixToNorv != 0);
    m_pHost->EnableControl(IDC_SIGN_MODE_ACK, SignFixToNorv != 0);
}

// The whole group is written whichever control changed.
void CQuorvelDlg::OnSettingChanged()
{
    UpdateData(true);
    CProfile profile(m_strProfilePath);

    CSection messages(profile, "Messages");
    messages.WriteInt("TransferAreasAtoP", TransferAreasAtoP);
    messages.WriteInt("TransferGoingMessages", TransferGoingMessages);
    messages.WriteInt("UseMessagePriority", UseMessagePriority);
    messages.WriteInt("AddNode", AddNode);
    messages.WriteInt("AddTag", AddTag);
    messages.WriteInt("AddUserText1", AddUserText1);
    messages.WriteInt("AddUserText2", AddUserText2);
    messages.WriteInt("ConditionType", ConditionType);
    messages.WriteString("ConditionText", ConditionText);
    ApplyConditionTextEnabling();

    CSection signing(profile, "Signing");
    signing.WriteInt("SignFixToNorv", SignFixToNorv);
    signing.WriteInt("SignFixToNorvMode", SignFixToNorvMode);
    signing.WriteInt("SignNorvToFix", SignNorvToFix);
    ApplySignModeEnabling();
}

// One text of the group is written alone. The coming and going texts are
// trimmed in the member only; the edit box keeps what the user typed.
void CQuorvelDlg::SaveMessagesText(const char *key, std::string &value, bool trim)
{
    UpdateData(true);
    if (trim)
        value = TrimWhiteSpace(value);
    CProfile profile(m_strProfilePath);
    CSection messages(profile, "Messages");
    messages.WriteString(key, value);
}

void CQuorvelDlg::OnChangeTxtComming() { SaveMessagesText("TxtComming", TxtComming, true); }
void CQuorvelDlg::OnChangeTxtGoing() { SaveMessagesText("TxtGoing", TxtGoing, true); }
void CQuorvelDlg::OnChangeTxtLoLo() { SaveMessagesText("TxtLoLo", TxtLoLo, false); }
void CQuorvelDlg::OnChangeTxtLo() { SaveMessagesText("TxtLo", TxtLo, false); }
void CQuorvelDlg::OnChangeTxtHi() { SaveMessagesText("TxtHi", TxtHi, false); }
void CQuorvelDlg::OnChangeTxtHiHi() { SaveMessagesText("TxtHiHi", TxtHiHi, false); }

// The flag lives for this run only; nothing is stored.
void CQuorvelDlg::OnDiagnose() { UpdateData(true); }

void CQuorvelDlg::OnChooseQueue()
{
    CQueueDlg dialog;
    dialog.m_strQueue = QueueName;
    if (m_pHost->RunModal(dialog) != IDOK)
        return;

    QueueName = dialog.m_strQueue;
    if (m_bDiagnose)
        WriteDiagnosticLines({"FIX: Set MessageQueue=" + QueueName + "\n"});
    {
        CProfile profile(m_strProfilePath);
        CSection fix(profile, "FIX");
        fix.WriteString("QueueName", QueueName);
    }
    m_node.SetAlarmQueue(QueueName);
    UpdateData(false);
}
