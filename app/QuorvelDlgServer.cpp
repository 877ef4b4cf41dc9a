// The main window's link to the paging server. A server that has gone is
// created anew, and while there is none the status line and the trace say
// so: an alarm must never be lost without anyone seeing it. Only a server's
// own refusal makes a command done without its being taken; one not sent,
// or sent without an answer in time, waits and goes out again.
#include "app/QuorvelDlg.h"

#include "forwarding/NodeAccess.h"
#include "server/ServerStatusText.h"

HRESULT CQuorvelDlg::CreateServer()
{
    ReleaseServer();
    std::unique_ptr<IPagingServer> server;
    HRESULT result = m_serverFactory.Create(server);
    if (FAILED(result))
        return result;
    if (!server)
        return E_FAIL;  // success without an object is no server either
    m_pServer = std::move(server);
    return result;
}

bool CQuorvelDlg::MayCreateServerNow() const
{
    return !m_bServerCreatedThisTick && !m_bClosing && m_bSetUp;
}

CQuorvelDlg::HandOver CQuorvelDlg::HandToServer(const std::string &text)
{
    if (!m_pServer) {
        // A server that came up since the last look gets this command.
        if (!MayCreateServerNow() || !RecreateServer()) {
            ReportServerMissing(text);
            return HandOver::NotSent;
        }
    }
    HRESULT hr = S_OK;
    const HandOver result = TryCommand(text, hr);
    // A server that is gone is not coming back under the name it had: make
    // it anew and hand it the same command, once.
    if (result != HandOver::NotSent || hr != RPC_E_DISCONNECTED || !MayCreateServerNow())
        return result;
    if (!RecreateServer()) {
        ReportServerMissing(text);
        return HandOver::NotSent;
    }
    return TryCommand(text, hr);
}

CQuorvelDlg::HandOver CQuorvelDlg::TryCommand(const std::string &text, HRESULT &hr)
{
    try {
        const CServerCallScope scope(*this);
        m_pServer->Command(text); // the reply is not used
        hr = S_OK;
        return HandOver::Taken;
    } catch (const CComError &error) {
        hr = error.Error();
        if (hr == RPC_E_DISCONNECTED)
            ReportProgramEvent(ProgramEvent::ServerGone);
        switch (error.Failure()) {
        case CommandFailure::Refused:
            ReportCommandFailed(hr, text);
            return HandOver::Refused;
        case CommandFailure::MayHaveRun:
            ReportCommandMayHaveRun(error, text);
            return HandOver::MayHaveRun;
        case CommandFailure::NotSent:
            break;
        }
        // Made anew by the caller when it has gone; reported there if not.
        if (hr != RPC_E_DISCONNECTED || !MayCreateServerNow())
            ReportCommandNotSent(error, text);
        return HandOver::NotSent;
    }
}

// Events come from a server; without one a text is taken as it came.
std::string CQuorvelDlg::ReturnedServerText(const std::string &sent) const
{
    return m_pServer ? m_pServer->ReturnedText(sent) : sent;
}

void CQuorvelDlg::ReleaseServer()
{
    if (m_nServerCalls > 0 && m_pServer)
        m_retiredServers.push_back(std::move(m_pServer));
    m_pServer.reset();
}

CQuorvelDlg::CServerCallScope::~CServerCallScope()
{
    if (--m_dlg.m_nServerCalls == 0)
        m_dlg.m_retiredServers.clear();
}

void CQuorvelDlg::RetryServerIfDue()
{
    if (m_pServer || m_bClosing)
        return;
    if (m_nTicksUntilServerRetry > 0) {
        --m_nTicksUntilServerRetry;
        return;
    }
    RecreateServer();
}

bool CQuorvelDlg::RecreateServer()
{
    m_bServerCreatedThisTick = true;
    // The connection belongs to the old server; revoking it at a server that
    // has gone fails at once.
    if (m_pEventSink)
        m_pEventSink->Disconnect();
    ReleaseServer();

    std::unique_ptr<IPagingServer> server;
    HRESULT result = m_serverFactory.CreateAgain(server);
    if (SUCCEEDED(result) && !server)
        result = E_FAIL;
    m_hrServerStatus = result;
    if (FAILED(result)) {
        m_nTicksUntilServerRetry = kServerRetryTicks - 1;
        const std::string text = FormatServerNotFound(result);
        WriteServerLine("NORV: " + text + "\n");
        SetStatusText(text);
        ReportProgramEvent(ProgramEvent::ServerNotFound, text);
        return false;
    }
    m_pServer = std::move(server);
    if (m_pEventSink)
        m_pEventSink->Connect(this);
    WriteServerLine("NORV: server created\n");
    ReportProgramEvent(ProgramEvent::ServerCreatedAgain);
    // What the status line shows while all is well.
    SetStatusText(m_node.GetFixVersionText());
    return true;
}

void CQuorvelDlg::ReportServerMissing(const std::string &command)
{
    const std::string text = FormatServerNotFound(m_hrServerStatus);
    m_strHandOverProblem = text;
    WriteServerLine("NORV: " + text + " - not handed over: " + command + "\n");
    ReportProgramEvent(ProgramEvent::CommandNotHandedOver, text + ": " + command);
    if (m_bSetUp)
        SetStatusText(text);
}

void CQuorvelDlg::ReportCommandFailed(HRESULT hr, const std::string &command)
{
    const std::string text = FormatServerCommandFailed(hr);
    WriteServerLine("NORV: " + text + ": " + command + "\n");
    ReportProgramEvent(ProgramEvent::CommandNotHandedOver, text + ": " + command);
    if (m_bSetUp)
        SetStatusText(text);
}

void CQuorvelDlg::ReportCommandNotSent(const CComError &error, const std::string &command)
{
    const std::string text = FormatServerCommandFailed(error.Error());
    m_strHandOverProblem = text;
    // A server that still hangs holds back every try: said once per command.
    if (m_bFrontHeldBackReported && error.Error() == RPC_E_CALL_CANCELED)
        return;
    m_bFrontHeldBackReported = error.Error() == RPC_E_CALL_CANCELED;
    WriteServerLine("NORV: " + text
                    + " - not sent, it waits and goes out when the server "
                      "answers again ("
                    + error.what() + "): " + command + "\n");
    ReportProgramEvent(ProgramEvent::CommandNotHandedOver, text + ": " + command);
}

void CQuorvelDlg::ReportCommandMayHaveRun(const CComError &error, const std::string &command)
{
    const std::string text = FormatServerCommandFailed(error.Error());
    m_strHandOverProblem = text;
    WriteServerLine("NORV: " + text
                    + " - no answer in time, the server may have carried it "
                      "out; it waits and is sent again, so the server may see it twice ("
                    + error.what() + "): " + command + "\n");
    ReportProgramEvent(ProgramEvent::CommandNotHandedOver, text + ": " + command);
}

// Written whatever the diagnostics switch says: a command that did not reach
// the server may be an alarm nobody is paged for.
void CQuorvelDlg::WriteServerLine(const std::string &text) { WriteDiagnosticLines({text}); }

IPagingServer *CQuorvelDlg::GetServer() { return m_pServer.get(); }

void CQuorvelDlg::OnServerEvent(const std::string &text) { HandleEvent(text); }
