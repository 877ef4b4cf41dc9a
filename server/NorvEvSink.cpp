/*
 * Links the server's events to the host window: Connect registers this sink and keeps the cookie,
 * HandleEvent passes texts on, and Disconnect revokes with that cookie. The host must outlive its
 * use here, as only a plain pointer is kept.
 */
#include "server/NorvEvSink.h"

void CNorvEvSink::Connect(IEventSinkHost *dlg)
{
    m_pDlg = dlg;
    if (m_pDlg == nullptr)
        return;
    IPagingServer *server = m_pDlg->GetServer();
    if (server == nullptr)
        return;
    std::uint32_t cookie = 0;
    // The cookie is kept only on success, so Disconnect never revokes a failed registration.
    if (SUCCEEDED(server->Advise(this, &cookie))) {
        m_dwCookie = cookie;
        m_bConnected = true;
    }
}

void CNorvEvSink::Disconnect()
{
    if (m_pDlg == nullptr || !m_bConnected)
        return;
    // Asked for anew, because the sink keeps no server pointer of its own.
    IPagingServer *server = m_pDlg->GetServer();
    if (server == nullptr)
        return;
    server->Unadvise(m_dwCookie);
    m_bConnected = false;
    m_dwCookie = 0;
}

std::int32_t CNorvEvSink::HandleEvent(const std::string &text)
{
    if (m_pDlg != nullptr)
        m_pDlg->OnServerEvent(text);
    return 0;
}
