#include "app/QuorvelDlg.h"

#include "app/NullDialogHost.h"
#include "forwarding/NodeAccess.h"
#include "resources/ResourceIds.h"
#include "server/ServerStatusText.h"
#include "util/PathHelpers.h"

#include <utility>

namespace {

// Which notification of which control runs which handler; any other
// notification is ignored.
struct CommandHandler
{
    int id;
    int code;
    void (CQuorvelDlg::*handler)();
};

constexpr CommandHandler kCommandHandlers[] = {
    {IDC_DIAGNOSE, BN_CLICKED, &CQuorvelDlg::OnDiagnose},
    {IDC_CHOOSE_QUEUE, BN_CLICKED, &CQuorvelDlg::OnChooseQueue},
    {IDC_TRANSFER_AREAS_A_TO_P, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_SIGN_FIX_TO_NORV, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_TRANSFER_GOING, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_SIGN_NORV_TO_FIX, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_USE_PRIORITY, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_ADD_NODE, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_ADD_TAG, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_ADD_USER_TEXT1, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_ADD_USER_TEXT2, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_SIGN_MODE_ACK, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_SIGN_MODE_DELETE, BN_CLICKED, &CQuorvelDlg::OnSettingChanged},
    {IDC_CONDITION_TEXT, EN_CHANGE, &CQuorvelDlg::OnSettingChanged},
    {IDC_CONDITION_TYPE, CBN_SELCHANGE, &CQuorvelDlg::OnSettingChanged},
    {IDC_TXT_COMMING, EN_CHANGE, &CQuorvelDlg::OnChangeTxtComming},
    {IDC_TXT_GOING, EN_CHANGE, &CQuorvelDlg::OnChangeTxtGoing},
    {IDC_TXT_LOLO, EN_CHANGE, &CQuorvelDlg::OnChangeTxtLoLo},
    {IDC_TXT_LO, EN_CHANGE, &CQuorvelDlg::OnChangeTxtLo},
    {IDC_TXT_HI, EN_CHANGE, &CQuorvelDlg::OnChangeTxtHi},
    {IDC_TXT_HIHI, EN_CHANGE, &CQuorvelDlg::OnChangeTxtHiHi},
};

} // namespace

CQuorvelDlg::CQuorvelDlg(const CQuorvelServices &services, CQuorvelStart start)
    : CAlarmForwarder(services.node, services.trace)
    , QueueName(kDefaultQueueName)
    , m_nStartDelay(start.startDelay)
    , m_pHost(&CNullDialogHost::Instance())
    , m_serverFactory(services.serverFactory)
    , m_strProgramPath(std::move(start.programPath))
    , m_strStateDirectory(std::move(start.stateDirectory))
    , m_nNodeSearchSeconds(start.nodeSearchSeconds)
    , m_pServiceManager(services.serviceManager)
    , m_clockMs(services.clockMs)
{
    m_bDiagnose = start.debug;
    SetEventReporter(services.events);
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
    ReportProgramEvent(ProgramEvent::Started);
    LoadSettings();
    OpenJournal();
    MarkRunning();
    const HRESULT created = CreateServer();
    m_hrServerStatus = created;
    UpdateData(false);
    if (!m_pServer) {
        SetStatusText(FormatServerNotFound(created));
        ReportProgramEvent(ProgramEvent::ServerNotFound, FormatServerNotFound(created));
    }
    StartTimer(kStartTimer, kFirstStartPeriod);
    m_pEventSink = std::make_unique<CNorvEvSink>();
    m_pEventSink->Connect(this);
    ApplyConditionTextEnabling();
    ApplySignModeEnabling();
    m_bSetUp = true;
    return true;
}

void CQuorvelDlg::OnCommand(int id, int code)
{
    RetryWantedTimer();
    // Filling the controls, or a window not (or no longer) set up, must not
    // run a handler: nothing may be written then.
    if (m_bFillingControls || !m_bSetUp)
        return;

    for (const CommandHandler &entry : kCommandHandlers) {
        if (entry.id != id)
            continue;
        if (entry.code == code)
            (this->*entry.handler)();
        return;
    }
}

void CQuorvelDlg::OnSysCommand(unsigned command)
{
    RetryWantedTimer();
    switch (command & 0xFFF0u) {
    case IDM_ABOUTBOX:
        // A missing or failing about display is not reported.
        m_pHost->ShowAbout(StripExtension(m_strProgramPath) + ".EXE", "");
        return;
    case IDM_QUIT:
        EndWithCancel();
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
    EndWithCancel();
}

void CQuorvelDlg::EndWithCancel()
{
    m_bClosing = true;
    m_pHost->EndDialog(IDCANCEL);
}

// Enter never ends the window.
void CQuorvelDlg::OnOK() {}

void CQuorvelDlg::OnDestroy()
{
    m_bSetUp = false;
    NotifyStopping();
    m_nTimerWanted = 0;
    // No tick may run once the node's libraries are unloaded, not even one
    // delivered while the goodbye waits for the server.
    if (m_nTimer != 0) {
        m_pHost->KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    m_bClosing = true;
    m_bDestroyed = true;
    // The end of the session may come while a command waits for the server:
    // the goodbye would queue up behind it, and the server is freed only
    // once that call has returned.
    const bool callRunning = m_nServerCalls > 0;
    if (m_pServer && !callRunning)
        HandToServer("[exit()]");
    if (m_pEventSink && !callRunning)
        m_pEventSink->Disconnect();
    ReleaseServer();
    m_node.UnloadFixLibraries();
    if (CEventReporter *reporter = EventReporter())
        reporter->FlushAll();
    UnmarkRunning();
    ReportProgramEvent(ProgramEvent::Ended);
}

void CQuorvelDlg::SetStatusText(const std::string &text)
{
    m_pHost->SetControlText(IDC_STATUS, text);
    // The line is narrower than many of its texts; the whole one shows when
    // the pointer rests on it.
    m_pHost->SetControlToolTip(IDC_STATUS, text);
}
