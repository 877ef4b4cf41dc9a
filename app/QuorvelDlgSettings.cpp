// The forwarding settings of the main window: loaded once at set-up, shown
// in the controls, and written to the profile the moment a control changes.
// One table says, for every setting, where the profile keeps it, which
// control shows it, which member holds it, its default, and when a change is
// written; loading, showing and storing all follow it.
#include "app/QuorvelDlg.h"

#include "app/QueueDlg.h"
#include "forwarding/NodeAccess.h"
#include "forwarding/WhiteSpace.h"
#include "resources/ResourceIds.h"
#include "settings/Profile.h"
#include "settings/ProfileWriter.h"
#include "util/PathHelpers.h"

namespace {

// How a control shows its setting.
enum class Shown
{
    Text,
    // A check box; a value outside 0 to 2 shows unchecked and is reset to 0.
    Check,
    // A list's selected index; a value that is no item index shows no selection.
    Selection,
    // A group of option buttons, the n-th standing for the value n; a value
    // that has no button shows none checked.
    OptionButtons,
};

// When a change of the setting's control is written.
enum class Stored
{
    // With the whole group, whichever control of the group changed.
    WithGroup,
    // Alone, as typed.
    Alone,
    // Alone, trimmed in the member only; the edit box keeps what was typed.
    AloneTrimmed,
    // When a queue is chosen in the queue dialog; the control only shows it.
    WhenQueueChosen,
};

struct ProfileSetting
{
    const char *section;
    const char *key;
    int control;  // for option buttons the button of the value 0
    Shown shown;
    Stored stored;
    int CQuorvelDlg::*number = nullptr;
    std::string CQuorvelDlg::*text = nullptr;
    int numberDefault = 0;
    const char *textDefault = "";

    constexpr ProfileSetting(const char *sectionName, const char *keyName, int controlId,
                             Shown shownAs, Stored storedWhen, int CQuorvelDlg::*member,
                             int defaultValue)
        : section(sectionName), key(keyName), control(controlId), shown(shownAs),
          stored(storedWhen), number(member), numberDefault(defaultValue)
    {}
    constexpr ProfileSetting(const char *sectionName, const char *keyName, int controlId,
                             Shown shownAs, Stored storedWhen, std::string CQuorvelDlg::*member,
                             const char *defaultValue)
        : section(sectionName), key(keyName), control(controlId), shown(shownAs),
          stored(storedWhen), text(member), textDefault(defaultValue)
    {}
};

// The sign mode's buttons, acknowledge (0) and delete (1), follow each other.
static_assert(IDC_SIGN_MODE_DELETE == IDC_SIGN_MODE_ACK + 1);
constexpr int kSignModeButtons = 2;

using D = CQuorvelDlg;

// In the order of the profile: a group change writes its rows in this order.
// clang-format off
constexpr ProfileSetting kProfileSettings[] = {
    {"FIX",      "QueueName",             IDC_QUEUE_NAME,            Shown::Text,          Stored::WhenQueueChosen, &D::QueueName,             D::kDefaultQueueName},
    {"Messages", "TransferAreasAtoP",     IDC_TRANSFER_AREAS_A_TO_P, Shown::Check,         Stored::WithGroup,       &D::TransferAreasAtoP,     0},
    {"Messages", "TransferGoingMessages", IDC_TRANSFER_GOING,        Shown::Check,         Stored::WithGroup,       &D::TransferGoingMessages, 0},
    {"Messages", "UseMessagePriority",    IDC_USE_PRIORITY,          Shown::Check,         Stored::WithGroup,       &D::UseMessagePriority,    1},
    {"Messages", "AddNode",               IDC_ADD_NODE,              Shown::Check,         Stored::WithGroup,       &D::AddNode,               0},
    {"Messages", "AddTag",                IDC_ADD_TAG,               Shown::Check,         Stored::WithGroup,       &D::AddTag,                0},
    {"Messages", "AddUserText1",          IDC_ADD_USER_TEXT1,        Shown::Check,         Stored::WithGroup,       &D::AddUserText1,          0},
    {"Messages", "AddUserText2",          IDC_ADD_USER_TEXT2,        Shown::Check,         Stored::WithGroup,       &D::AddUserText2,          0},
    {"Messages", "TxtComming",            IDC_TXT_COMMING,           Shown::Text,          Stored::AloneTrimmed,    &D::TxtComming,            ""},
    {"Messages", "TxtGoing",              IDC_TXT_GOING,             Shown::Text,          Stored::AloneTrimmed,    &D::TxtGoing,              ""},
    {"Messages", "TxtLoLo",               IDC_TXT_LOLO,              Shown::Text,          Stored::Alone,           &D::TxtLoLo,               ""},
    {"Messages", "TxtLo",                 IDC_TXT_LO,                Shown::Text,          Stored::Alone,           &D::TxtLo,                 ""},
    {"Messages", "TxtHi",                 IDC_TXT_HI,                Shown::Text,          Stored::Alone,           &D::TxtHi,                 ""},
    {"Messages", "TxtHiHi",               IDC_TXT_HIHI,              Shown::Text,          Stored::Alone,           &D::TxtHiHi,               ""},
    {"Messages", "ConditionType",         IDC_CONDITION_TYPE,        Shown::Selection,     Stored::WithGroup,       &D::ConditionType,         0},
    {"Messages", "ConditionText",         IDC_CONDITION_TEXT,        Shown::Text,          Stored::WithGroup,       &D::ConditionText,         ""},
    {"Signing",  "SignFixToNorv",         IDC_SIGN_FIX_TO_NORV,      Shown::Check,         Stored::WithGroup,       &D::SignFixToNorv,         1},
    {"Signing",  "SignFixToNorvMode",     IDC_SIGN_MODE_ACK,         Shown::OptionButtons, Stored::WithGroup,       &D::SignFixToNorvMode,     0},
    {"Signing",  "SignNorvToFix",         IDC_SIGN_NORV_TO_FIX,      Shown::Check,         Stored::WithGroup,       &D::SignNorvToFix,         1},
};
// clang-format on

// The row of a text member; a member without a row does not compile.
consteval const ProfileSetting &SettingOf(std::string CQuorvelDlg::*member)
{
    for (const ProfileSetting &setting : kProfileSettings) {
        if (setting.text == member)
            return setting;
    }
    throw "no profile setting holds this member";
}

void LoadSetting(CProfile &profile, CQuorvelDlg &dlg, const ProfileSetting &setting)
{
    const CSection section(profile, setting.section);
    if (setting.number != nullptr)
        section.GetInt(setting.key, dlg.*setting.number, setting.numberDefault);
    else
        section.GetString(setting.key, dlg.*setting.text, setting.textDefault);
}

// False when the value was not stored.
bool StoreSetting(CProfile &profile, const CQuorvelDlg &dlg, const ProfileSetting &setting)
{
    CSection section(profile, setting.section);
    if (setting.number != nullptr)
        return section.WriteInt(setting.key, dlg.*setting.number);
    return section.WriteString(setting.key, dlg.*setting.text);
}

// The value as the profile would hold it, to tell a changed setting.
std::string ValueText(const CQuorvelDlg &dlg, const ProfileSetting &setting)
{
    if (setting.number != nullptr)
        return std::to_string(dlg.*setting.number);
    return dlg.*setting.text;
}

constexpr std::size_t kSettingCount = std::size(kProfileSettings);

std::size_t RowOf(const ProfileSetting &setting)
{
    return static_cast<std::size_t>(&setting - kProfileSettings);
}

void ExchangeCheck(IDialogHost &host, int control, int &value, bool save)
{
    if (save) {
        value = host.GetCheck(control);
        return;
    }
    if (value < 0 || value > 2)
        value = 0;
    host.SetCheck(control, value);
}

void ExchangeText(IDialogHost &host, int control, std::string &value, bool save)
{
    if (save)
        value = host.GetControlText(control);
    else
        host.SetControlText(control, value);
}

void ExchangeSelection(IDialogHost &host, int control, int &value, bool save)
{
    if (save) {
        value = host.GetCurSel(control);
        return;
    }
    const bool isItem = value >= 0 && value < host.GetItemCount(control);
    host.SetCurSel(control, isItem ? value : -1);
}

void ExchangeOptionButtons(IDialogHost &host, int firstButton, int count, int &value, bool save)
{
    if (save) {
        value = -1;
        for (int option = 0; option < count; ++option) {
            if (host.GetCheck(firstButton + option) == 1) {
                value = option;
                break;
            }
        }
        return;
    }
    for (int option = 0; option < count; ++option)
        host.SetCheck(firstButton + option, value == option ? 1 : 0);
}

void ExchangeSetting(IDialogHost &host, CQuorvelDlg &dlg, const ProfileSetting &setting, bool save)
{
    switch (setting.shown) {
    case Shown::Text: ExchangeText(host, setting.control, dlg.*setting.text, save); return;
    case Shown::Check: ExchangeCheck(host, setting.control, dlg.*setting.number, save); return;
    case Shown::Selection:
        ExchangeSelection(host, setting.control, dlg.*setting.number, save);
        return;
    case Shown::OptionButtons:
        ExchangeOptionButtons(host, setting.control, kSignModeButtons, dlg.*setting.number, save);
        return;
    }
}

// One text of the group is written alone, whichever way the row says.
void StoreTextAlone(CQuorvelDlg &dlg, const ProfileSetting &setting)
{
    dlg.ReportLateSettingsFailure();
    dlg.UpdateData(true);
    if (setting.stored == Stored::AloneTrimmed)
        dlg.*setting.text = TrimWhiteSpace(dlg.*setting.text);
    CProfile profile(dlg.m_strProfilePath);
    if (!StoreSetting(profile, dlg, setting))
        dlg.ReportSettingsNotStored();
    else
        dlg.NoteSettingStored(RowOf(setting), ValueText(dlg, setting));
}

} // namespace

void CQuorvelDlg::LoadSettings()
{
    m_strProfilePath = ProfilePathForProgram(m_strProgramPath);
    CProfile profile(m_strProfilePath);
    m_storedSettings.assign(kSettingCount, std::string());
    for (const ProfileSetting &setting : kProfileSettings) {
        LoadSetting(profile, *this, setting);
        m_storedSettings[RowOf(setting)] = ValueText(*this, setting);
    }
}

void CQuorvelDlg::NoteSettingStored(std::size_t row, std::string value)
{
    if (row < m_storedSettings.size())
        m_storedSettings[row] = std::move(value);
}

void CQuorvelDlg::UpdateData(bool saveAndValidate)
{
    const bool save = saveAndValidate;
    const bool wasFilling = m_bFillingControls;
    if (!save)
        m_bFillingControls = true;

    int diagnose = m_bDiagnose ? 1 : 0;
    ExchangeCheck(*m_pHost, IDC_DIAGNOSE, diagnose, save);
    m_bDiagnose = diagnose != 0;
    for (const ProfileSetting &setting : kProfileSettings)
        ExchangeSetting(*m_pHost, *this, setting, save);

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

// A change of the group writes the settings of the group that differ from
// what this window last read or wrote, in one write of the profile, merged
// into the file as it is then: a setting another user changed meanwhile in
// his window stays as he set it.
void CQuorvelDlg::OnSettingChanged()
{
    ReportLateSettingsFailure();
    UpdateData(true);
    CProfile profile(m_strProfilePath);
    profile.BeginWrites();
    bool stored = true;
    std::vector<std::pair<std::size_t, std::string>> changed;
    for (const ProfileSetting &setting : kProfileSettings) {
        if (setting.stored != Stored::WithGroup)
            continue;
        std::string value = ValueText(*this, setting);
        if (RowOf(setting) < m_storedSettings.size() && m_storedSettings[RowOf(setting)] == value)
            continue;
        stored = StoreSetting(profile, *this, setting) && stored;
        changed.emplace_back(RowOf(setting), std::move(value));
    }
    if (!profile.EndWrites() || !stored) {
        ReportSettingsNotStored();
    } else {
        for (auto &[row, value] : changed)
            NoteSettingStored(row, std::move(value));
    }
    ApplyConditionTextEnabling();
    ApplySignModeEnabling();
}

void CQuorvelDlg::OnChangeTxtComming() { StoreTextAlone(*this, SettingOf(&D::TxtComming)); }
void CQuorvelDlg::OnChangeTxtGoing() { StoreTextAlone(*this, SettingOf(&D::TxtGoing)); }
void CQuorvelDlg::OnChangeTxtLoLo() { StoreTextAlone(*this, SettingOf(&D::TxtLoLo)); }
void CQuorvelDlg::OnChangeTxtLo() { StoreTextAlone(*this, SettingOf(&D::TxtLo)); }
void CQuorvelDlg::OnChangeTxtHi() { StoreTextAlone(*this, SettingOf(&D::TxtHi)); }
void CQuorvelDlg::OnChangeTxtHiHi() { StoreTextAlone(*this, SettingOf(&D::TxtHiHi)); }

// Written whatever the diagnostics switch says: a change that is not in the
// profile is gone at the next start. A change that waited for another
// writer's lock and then failed is reported at the next change.
void CQuorvelDlg::ReportLateSettingsFailure()
{
    if (CProfileWriter::Instance().TakeLateFailure(m_strProfilePath))
        ReportSettingsNotStored();
}

void CQuorvelDlg::ReportSettingsNotStored()
{
    WriteDiagnosticLines({"PROFILE: settings not stored in " + m_strProfilePath + "\n"});
    SetStatusText("Einstellungen nicht gespeichert: " + m_strProfilePath);
}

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
        StoreSetting(profile, *this, SettingOf(&D::QueueName));
    }
    m_node.SetAlarmQueue(QueueName);
    UpdateData(false);
}
