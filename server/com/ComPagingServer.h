#pragma once
// The paging server reached through COM automation: its dual interface,
// called early-bound, and its event connection point. Every call to the
// server is made on a thread of the multi-threaded apartment and waited for
// no longer than the time-out (ComBoundedCall.h), so a server that hangs,
// pumping messages or not, holds the window's thread no longer than that.
#include "server/PagingServer.h"
#include "server/RetiredSinks.h"
#include "server/com/ComBoundedCall.h"
#include "server/com/ComEventSink.h"
#include "server/com/ComTimeouts.h"

#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct INorvicasterServer;

class CComPagingServer : public IPagingServer
{
public:
    // Takes over the caller's reference on server, a pointer obtained in
    // the multi-threaded apartment; this thread never calls it itself.
    CComPagingServer(INorvicasterServer *server, const IID &eventIid, const ComServerTimeouts &timeouts = {});
    // Revokes every sink still advised, then releases the server, each
    // within the time-out.
    ~CComPagingServer() override;
    CComPagingServer(const CComPagingServer &) = delete;
    CComPagingServer &operator=(const CComPagingServer &) = delete;

    // The text goes over as a BSTR in the ANSI code page; the reply is freed
    // unread, the result is always empty. Server events are let in while it
    // waits, at most the time-out (ComTimeouts.h). Throws CComError with:
    // - RPC_E_CALL_CANCELED, may have run, when the server did not answer in
    //   time (LastRunOutCommand tells later whether it took it);
    // - RPC_E_CALL_CANCELED, not sent, while the server is still inside an
    //   earlier call it did not answer;
    // - RPC_E_DISCONNECTED, not sent, when the server had gone before the
    //   call reached it (RPC_S_SERVER_UNAVAILABLE, RPC_E_DISCONNECTED and
    //   their kin): the window makes the server anew and hands it over again;
    // - any other status as it came: may have run when the server went while
    //   it had the command (RPC_S_CALL_FAILED, RPC_E_SERVER_DIED), not sent
    //   for a call the server rejected unseen (RPC_E_CALL_REJECTED), else
    //   the server's refusal.
    std::string Command(const std::string &text) override;
    LateAnswer LastRunOutCommand() override;
    // Advises a new COM sink object that passes the events to sink.
    HRESULT Advise(IServerEvents *sink, std::uint32_t *cookie) override;
    // Revokes the connection and cuts its sink object off, also when the
    // server has gone (the status then says so).
    HRESULT Unadvise(std::uint32_t cookie) override;
    // The BSTR holds the text's characters in the ANSI code page, which the
    // server gives back as they were: the text comes back unchanged.
    std::string ReturnedText(const std::string &sent) const override { return sent; }

    // True for the statuses that say a call never reached the server
    // because it had gone: what was asked of it did not happen.
    static bool IsServerGoneBeforeTheCall(HRESULT hr);

private:
    using SinkPtr = std::unique_ptr<CComEventSink, ComEventSinkDeleter>;
    using ServerPtr = std::shared_ptr<INorvicasterServer>;

    // Runs work (and, if the call is given up, whenAbandoned after it) on a
    // thread of the multi-threaded apartment and waits for it at most the
    // time-out. S_OK when work has returned; RPC_E_CALL_CANCELED when it ran
    // out of time or the server still hangs in an earlier call (work then
    // never runs, and m_bLastCallHeldBack tells so); E_OUTOFMEMORY when no
    // thread could be started (not sent either).
    HRESULT CallWithinLimit(std::function<void()> work, std::function<void()> whenAbandoned = {});
    // Cuts the sink off from its remote callers and frees it once no call
    // runs inside it.
    void Retire(SinkPtr sink);

    ServerPtr m_pServer;
    IID m_eventIid;
    CServerWaitPolicy m_waits;
    // The last call given up, while it may still be inside the server.
    std::shared_ptr<CComBoundedCall> m_pHungCall;
    // The last CallWithinLimit never started its work: it was not sent.
    bool m_bLastCallHeldBack = false;
    // What the server answered the command that ran out, once it has;
    // E_PENDING until then.
    std::shared_ptr<std::atomic<HRESULT>> m_pLateOutcome;
    std::map<std::uint32_t, SinkPtr> m_sinks;
    CRetiredSinks<SinkPtr> m_retired;
};
