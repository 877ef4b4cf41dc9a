#pragma once
// The program's event sink: the server reports acknowledged calls through it.
#include "server/PagingServer.h"

#include <cstdint>
#include <string>

// The main window, as the sink sees it.
class IEventSinkHost
{
public:
    virtual ~IEventSinkHost() = default;
    // The server object, or nullptr when there is none.
    virtual IPagingServer *GetServer() = 0;
    // The acknowledgement handling of one event text.
    virtual void OnServerEvent(const std::string &text) = 0;
};

class CNorvEvSink : public IServerEvents
{
public:
    // Advises the host's server, if it has one. Failures are silent: the
    // program then runs without server events.
    void Connect(IEventSinkHost *dlg);
    // Revokes the connection made by Connect.
    void Disconnect();
    // Passes the text to the host's acknowledgement handling; always 0.
    std::int32_t HandleEvent(const std::string &text) override;

    bool IsConnected() const { return m_bConnected; }

private:
    IEventSinkHost *m_pDlg = nullptr;
    std::uint32_t m_dwCookie = 0;
    bool m_bConnected = false;
};
