// The main window's link to the paging server. A server that has gone is
// created anew, and while there is none the status line and the trace say
// so: an alarm must never be lost without anyone seeing it.
#include "app/QuorvelDlg.h"

#include "forwarding/NodeAccess.h"
#include "server/ServerStatusText.h"

namespace {

// A command that met a server that has gone was not taken; one that a server
// refused was, and trying it again would hold up every command behind it.
bool IsServerGone(HRESULT hr)
{
    return hr == RPC_E_DISCONNECTED;
}

} // namespace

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

bool CQuorvelDlg::SendServerCommand(const std::string &text)
{
    if (!m_pServer) {
        // A server that came up since the last look gets this command.
        if (!MayCreateServerNow() || !RecreateServer()) {
            ReportServerMissing(text);
            return false;
        }
    }
    try {
        const CServerCallScope scope(*this);
        m_pServer->Command(text);  // the reply is not used
        return true;
    } catch (const CComError &error) {
        // A server that is gone is not coming back under the name it had:
        // make it anew and hand it the same command, once.
        if (error.Error() == RPC_E_DISCONNECTED)
            ReportProgramEvent(ProgramEvent::ServerGone);
        if (error.Error() != RPC_E_DISCONNECTED || !MayCreateServerNow()) {
            ReportCommandFailed(error.Error(), text);
            return !IsServerGone(error.Error());
        }
    }
    if (!RecreateServer()) {
        ReportServerMissing(text);
        return false;
    }
    try {
        const CServerCallScope scope(*this);
        m_pServer->Command(text);
    } catch (const CComError &error) {
        ReportCommandFailed(error.Error(), text);
        return !IsServerGone(error.Error());
    }
    return true;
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

// Written whatever the diagnostics switch says: a command that did not reach
// the server may be an alarm nobody is paged for.
void CQuorvelDlg::WriteServerLine(const std::string &text) { WriteDiagnosticLines({text}); }

IPagingServer *CQuorvelDlg::GetServer() { return m_pServer.get(); }

void CQuorvelDlg::OnServerEvent(const std::string &text) { HandleEvent(text); }
