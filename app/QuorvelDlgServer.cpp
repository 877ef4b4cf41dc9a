// The main window's link to the paging server.
#include "app/QuorvelDlg.h"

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
