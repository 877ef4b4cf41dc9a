#pragma once
// The paging server reached through COM automation: its dual interface,
// called early-bound, and its event connection point.
#include "server/PagingServer.h"
#include "server/com/ComEventSink.h"
#include "server/com/ComTimeouts.h"

#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct INorvicasterServer;

class CComPagingServer : public IPagingServer
{
public:
    // Takes over the caller's reference on server.
    CComPagingServer(INorvicasterServer *server, const IID &eventIid, const ComServerTimeouts &timeouts = {});
    // Revokes every sink still advised, then releases the server.
    ~CComPagingServer() override;
    CComPagingServer(const CComPagingServer &) = delete;
    CComPagingServer &operator=(const CComPagingServer &) = delete;

    // The text goes over as a BSTR in the ANSI code page; the reply is freed
    // unread, the result is always empty. Server events are let in while it
    // waits, at most the time-out (ComTimeouts.h); a command that runs out
    // throws RPC_E_CALL_CANCELED. Throws CComError with the failing
    // status; a server that has gone (its process ended or was cut off:
    // RPC_S_SERVER_UNAVAILABLE, RPC_E_DISCONNECTED and their kin) is
    // reported as RPC_E_DISCONNECTED, the status that tells the window to
    // create the server anew, with the system's own status in the text.
    std::string Command(const std::string &text) override;
    // Advises a new COM sink object that passes the events to sink.
    HRESULT Advise(IServerEvents *sink, std::uint32_t *cookie) override;
    // Revokes the connection and cuts its sink object off, also when the
    // server has gone (the status then says so).
    HRESULT Unadvise(std::uint32_t cookie) override;

    // True for the statuses that mean the server's process is no longer there.
    static bool IsServerGone(HRESULT hr);

private:
    using SinkPtr = std::unique_ptr<CComEventSink, ComEventSinkDeleter>;

    HRESULT FindEventConnectionPoint(IConnectionPoint **point);
    // The longest wait for the server now: short once it has let a call run out.
    DWORD WaitLimit() const;
    // Cuts the sink off from its remote callers and frees it once no call
    // runs inside it.
    void Retire(SinkPtr sink);
    void PurgeRetiredSinks();

    INorvicasterServer *m_pServer;
    IID m_eventIid;
    ComServerTimeouts m_timeouts;
    // A command ran out of time and none has been answered in time since.
    bool m_bUnresponsive = false;
    std::map<std::uint32_t, SinkPtr> m_sinks;
    std::vector<SinkPtr> m_retired;
};
