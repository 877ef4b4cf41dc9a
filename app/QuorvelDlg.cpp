#include "app/QuorvelDlg.h"

#include "app/NullDialogHost.h"
#include "app/QueueDlg.h"
#include "forwarding/NodeAccess.h"
#include "forwarding/WhiteSpace.h"
#include "resources/ResourceIds.h"
#include "server/ServerStatusText.h"
#include "settings/Profile.h"
#include "util/TextHelpers.h"

namespace {

constexpr int kStartTimer = 1;
constexpr int kPollTimer = 2;
constexpr unsigned kFirstStartPeriod = 100;
constexpr unsigned kSecond = 1000;
constexpr int kReadsPerTick = 10;
// The read status of an empty queue; an idle queue must not touch the status line.
constexpr int kQueueEmpty = 6510;

const char kDefaultQueueName[] = "AlarmUserQueue1";

} // namespace

CQuorvelDlg::CQuorvelDlg(INodeAccess &node, ITraceOutput &trace, IPagingServerFactory &serverFactory,
                         std::string programPath, int startDelay, bool debug)
    : CAlarmForwarder(node, trace),
      QueueName(kDefaultQueueName),
      m_nStartDelay(startDelay),
      m_pHost(&CNullDialogHost::Instance()),
      m_serverFactory(serverFactory),
      m_strProgramPath(std::move(programPath))
{
    m_bDiagnose = debug;
}

CQuorvelDlg::~CQuorvelDlg()
{
    // Normally done at OnDestroy already; the server must never keep a sink
    // that is about to go.
    if (m_pEventSink)
        m_pEventSink->Disconnect();
}

int CQuorvelDlg::TemplateId() const { return IDD_QUORVEL_DIALOG; }

void CQuorvelDlg::AttachHost(IDialogHost *host)
{
    m_pHost = host != nullptr ? host : &CNullDialogHost::Instance();
}

bool CQuorvelDlg::OnInitDialog()
{
    LoadSettings();
    const HRESULT created = CreateServer();
    UpdateData(false);
    if (!m_pServer)
        SetStatusText(FormatServerNotFound(created));
    StartTimer(kStartTimer, kFirstStartPeriod);
    m_pEventSink = std::make_unique<CNorvEvSink>();
    m_pEventSink->Connect(this);
    ApplyConditionTextEnabling();
    ApplySignModeEnabling();
    m_bSetUp = true;
    return true;
}

// ---------------------------------------------------------------- settings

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

void CQuorvelDlg::WriteMessagesText(const char *key, const std::string &value)
{
    CProfile profile(m_strProfilePath);
    CSection messages(profile, "Messages");
    messages.WriteString(key, value);
}

// Only the member is trimmed; the edit box keeps what the user typed.
void CQuorvelDlg::OnChangeTxtComming()
{
    UpdateData(true);
    TxtComming = TrimWhiteSpace(TxtComming);
    WriteMessagesText("TxtComming", TxtComming);
}

void CQuorvelDlg::OnChangeTxtGoing()
{
    UpdateData(true);
    TxtGoing = TrimWhiteSpace(TxtGoing);
    WriteMessagesText("TxtGoing", TxtGoing);
}

void CQuorvelDlg::OnChangeTxtLoLo()
{
    UpdateData(true);
    WriteMessagesText("TxtLoLo", TxtLoLo);
}

void CQuorvelDlg::OnChangeTxtLo()
{
    UpdateData(true);
    WriteMessagesText("TxtLo", TxtLo);
}

void CQuorvelDlg::OnChangeTxtHi()
{
    UpdateData(true);
    WriteMessagesText("TxtHi", TxtHi);
}

void CQuorvelDlg::OnChangeTxtHiHi()
{
    UpdateData(true);
    WriteMessagesText("TxtHiHi", TxtHiHi);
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
        CSection fix(profile, "FIX");
        fix.WriteString("QueueName", QueueName);
    }
    m_node.SetAlarmQueue(QueueName);
    UpdateData(false);
}

// ---------------------------------------------------------------- window

void CQuorvelDlg::OnCommand(int id, int code)
{
    // Filling the controls, or a window not (or no longer) set up, must not
    // run a handler: nothing may be written then.
    if (m_bFillingControls || !m_bSetUp)
        return;

    switch (id) {
    case IDC_DIAGNOSE:
        if (code == BN_CLICKED)
            OnDiagnose();
        break;
    case IDC_CHOOSE_QUEUE:
        if (code == BN_CLICKED)
            OnChooseQueue();
        break;
    case IDC_TRANSFER_AREAS_A_TO_P:
    case IDC_SIGN_FIX_TO_NORV:
    case IDC_TRANSFER_GOING:
    case IDC_SIGN_NORV_TO_FIX:
    case IDC_USE_PRIORITY:
    case IDC_ADD_NODE:
    case IDC_ADD_TAG:
    case IDC_ADD_USER_TEXT1:
    case IDC_ADD_USER_TEXT2:
    case IDC_SIGN_MODE_ACK:
    case IDC_SIGN_MODE_DELETE:
        if (code == BN_CLICKED)
            OnSettingChanged();
        break;
    case IDC_CONDITION_TEXT:
        if (code == EN_CHANGE)
            OnSettingChanged();
        break;
    case IDC_CONDITION_TYPE:
        if (code == CBN_SELCHANGE)
            OnSettingChanged();
        break;
    case IDC_TXT_COMMING:
        if (code == EN_CHANGE)
            OnChangeTxtComming();
        break;
    case IDC_TXT_GOING:
        if (code == EN_CHANGE)
            OnChangeTxtGoing();
        break;
    case IDC_TXT_LOLO:
        if (code == EN_CHANGE)
            OnChangeTxtLoLo();
        break;
    case IDC_TXT_LO:
        if (code == EN_CHANGE)
            OnChangeTxtLo();
        break;
    case IDC_TXT_HI:
        if (code == EN_CHANGE)
            OnChangeTxtHi();
        break;
    case IDC_TXT_HIHI:
        if (code == EN_CHANGE)
            OnChangeTxtHiHi();
        break;
    default:
        break;
    }
}

void CQuorvelDlg::OnSysCommand(unsigned command)
{
    switch (command & 0xFFF0u) {
    case IDM_ABOUTBOX:
        // A missing or failing about display is not reported.
        m_pHost->ShowAbout(StripExtension(m_strProgramPath) + ".EXE", "");
        return;
    case IDM_QUIT:
        m_pHost->EndDialog(IDCANCEL);
        return;
    case IDM_DLL_VERSIONS:
        m_pHost->MessageBox(m_node.GetFixDllVersions());
        return;
    default:
        break;
    }
    // The close box only hides the window; the program goes on polling.
    if (command == SC_CLOSE)
        m_pHost->ShowWindow(ShowCommand::Hide);
}

// Esc changes nothing; a close request from outside ends the program.
void CQuorvelDlg::OnCancelCommand(bool fromKeyPress)
{
    if (fromKeyPress)
        return;
    m_pHost->EndDialog(IDCANCEL);
}

// Enter never ends the window.
void CQuorvelDlg::OnOK() {}

void CQuorvelDlg::OnDestroy()
{
    m_bSetUp = false;
    // No tick may run once the node's libraries are unloaded, not even one
    // delivered while the goodbye waits for the server.
    if (m_nTimer != 0) {
        m_pHost->KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    if (m_pServer)
        SendServerCommand("[exit()]");
    if (m_pEventSink)
        m_pEventSink->Disconnect();
    ReleaseServer();
    m_node.UnloadFixLibraries();
}

void CQuorvelDlg::SetStatusText(const std::string &text)
{
    m_pHost->SetControlText(IDC_STATUS, text);
}

// ---------------------------------------------------------------- poll cycle

void CQuorvelDlg::StartTimer(int id, unsigned milliseconds)
{
    m_nTimer = m_pHost->SetTimer(id, milliseconds);
}

void CQuorvelDlg::OnTimer(int id)
{
    // No timer is meant to run: the message is stale.
    if (m_nTimer == 0)
        return;
    // Stopped before any work, so a tick delivered while this one works is
    // ignored; the one new timer starts when the work is done.
    m_pHost->KillTimer(m_nTimer);
    m_nTimer = 0;

    if (id == kStartTimer) {
        if (m_nStartDelay > 0) {
            SetStatusText(FormatResourceString(IDS_START_COUNTDOWN, m_nStartDelay));
            --m_nStartDelay;
            StartTimer(kStartTimer, kSecond);
            return;
        }
        if (m_node.LoadFixLibraries()) {
            SetStatusText(m_node.GetFixVersionText());
            // The queue shown in the window is the one read. The reader can
            // only tell a named from a numbered queue once the kind of node
            // is known, so the name is handed over here and not at set-up.
            m_node.SetAlarmQueue(QueueName);
            StartTimer(kPollTimer, kSecond);
            return;
        }
        SetStatusText(FormatResourceString(IDS_FIX_NOT_FOUND));
        return;
    }

    PollAlarmQueue();
    StartTimer(kPollTimer, kSecond);
}

void CQuorvelDlg::PollAlarmQueue()
{
    CFixMessageArray messages;
    for (int read = 0; read < kReadsPerTick; ++read) {
        const int first = messages.GetSize();
        if (!m_node.ReadAlarmQueue(messages))
            break;
        for (int index = first; index < messages.GetSize(); ++index)
            ForwardFixMessage(messages[index]);
    }

    const int code = m_node.GetLastFixStatus();
    if (code == 0 || code == kQueueEmpty)
        return;
    const std::string text = m_node.GetFixStatusText();
    if (m_bDiagnose)
        WriteDiagnosticLines({"FIX: RESULT " + std::to_string(code) + ": " + text + "\n"});
    SetStatusText(text);
}

// ---------------------------------------------------------------- server

HRESULT CQuorvelDlg::CreateServer()
{
    m_pServer.reset();
    std::unique_ptr<IPagingServer> server;
    HRESULT result = m_serverFactory.Create(server);
    if (FAILED(result))
        return result;
    if (!server)
        return E_FAIL;  // success without an object is no server either
    m_pServer = std::move(server);
    return result;
}

void CQuorvelDlg::SendServerCommand(const std::string &text)
{
    if (!m_pServer)
        return;
    try {
        m_pServer->Command(text);  // the reply is not used
    } catch (const CComError &) {
        // Contained: the caller goes on as if the command had been handed
        // over, and the poll cycle keeps its pace.
    }
}

void CQuorvelDlg::ReleaseServer() { m_pServer.reset(); }

IPagingServer *CQuorvelDlg::GetServer() { return m_pServer.get(); }

void CQuorvelDlg::OnServerEvent(const std::string &text) { HandleEvent(text); }
