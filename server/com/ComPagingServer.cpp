#include "server/com/ComPagingServer.h"

#include "server/com/BstrText.h"
#include "server/com/NorvicasterServer.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace {

std::string Describe(const char *what, HRESULT hr)
{
    char text[120];
    std::snprintf(text, sizeof text, "%s: 0x%08lX", what, static_cast<unsigned long>(hr));
    return text;
}

HRESULT FindEventConnectionPoint(INorvicasterServer *server, const IID &eventIid,
                                 IConnectionPoint **point)
{
    *point = nullptr;
    IConnectionPointContainer *container = nullptr;
    HRESULT hr = server->QueryInterface(IID_IConnectionPointContainer,
                                        reinterpret_cast<void **>(&container));
    if (FAILED(hr))
        return hr;
    hr = container->FindConnectionPoint(eventIid, point);
    container->Release();
    return hr;
}

// A sink marshalled on the window's thread for one call from another
// apartment: through it the server's calls come back to the window's thread.
// Marshalled data nobody took is given back.
class MarshalledSink
{
public:
    explicit MarshalledSink(IDispatch *sink)
    {
        m_hr = CoMarshalInterThreadInterfaceInStream(IID_IDispatch, sink, &m_pStream);
    }
    ~MarshalledSink()
    {
        if (m_pStream == nullptr)
            return;
        CoReleaseMarshalData(m_pStream);
        m_pStream->Release();
    }
    MarshalledSink(const MarshalledSink &) = delete;
    MarshalledSink &operator=(const MarshalledSink &) = delete;

    HRESULT Status() const { return m_hr; }
    // The sink, for the calling thread's apartment; once.
    HRESULT Take(IDispatch **sink)
    {
        *sink = nullptr;
        if (m_pStream == nullptr)
            return E_UNEXPECTED;
        IStream *stream = std::exchange(m_pStream, nullptr);
        return CoGetInterfaceAndReleaseStream(stream, IID_IDispatch,
                                              reinterpret_cast<void **>(sink));
    }

private:
    IStream *m_pStream = nullptr;
    HRESULT m_hr;
};

} // namespace

CComPagingServer::CComPagingServer(INorvicasterServer *server, const IID &eventIid,
                                   const ComServerTimeouts &timeouts)
    : m_pServer(server, [](INorvicasterServer *object) { object->Release(); })
    , m_eventIid(eventIid)
    , m_waits(timeouts)
{
}

CComPagingServer::~CComPagingServer()
{
    while (!m_sinks.empty())
        Unadvise(m_sinks.begin()->first);
    // A sink still inside one of its calls is left to the process's end:
    // the call returns into it.
    m_retired.Release([](SinkPtr sink) { (void)sink.release(); });
    // Letting go is a call to the server too; it is made, like the others,
    // in the apartment the server was obtained in, and also while a call
    // given up still hangs (that call holds the server as well and lets go
    // of it when it ends). Should no thread start, the reference is kept:
    // it may not be let go of on this thread.
    auto box = std::make_shared<ServerPtr>(std::move(m_pServer));
    const std::shared_ptr<CComBoundedCall> release =
        CComBoundedCall::Start([box] { box->reset(); }, {});
    if (release == nullptr) {
        (void)new ServerPtr(std::move(*box));
        return;
    }
    release->Wait(m_waits.NextWaitMs());
}

bool CComPagingServer::IsServerGoneBeforeTheCall(HRESULT hr)
{
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x80010108u: // RPC_E_DISCONNECTED
    case 0x80010012u:  // RPC_E_SERVER_DIED_DNE
    case 0x800401FDu:  // CO_E_OBJNOTCONNECTED
    case 0x800706BAu: // RPC_S_SERVER_UNAVAILABLE
    case 0x800706BFu:  // RPC_S_CALL_FAILED_DNE
        return true;
    default:
        return false;
    }
}

std::string CComPagingServer::Command(const std::string &text)
{
    m_retired.Purge();
    std::shared_ptr<OLECHAR> command(BstrFromAnsi(text), SysFreeString);
    if (command == nullptr)
        throw CComError(E_OUTOFMEMORY, "Command: no memory for the text");
    auto outcome = std::make_shared<std::atomic<HRESULT>>(E_PENDING);
    HRESULT hr = CallWithinLimit([server = m_pServer, command, outcome] {
        BSTR reply = nullptr;
        // Early-bound: the first method after IDispatch's, through the table.
        *outcome = server->Command(command.get(), &reply);
        SysFreeString(reply); // never used
    });
    if (hr == RPC_E_CALL_CANCELED && !m_bLastCallHeldBack)
        m_pLateOutcome = outcome;
    // Given up while the server had it: it may have been carried out.
    if (hr == RPC_E_CALL_CANCELED && !m_bLastCallHeldBack)
        throw CComError(hr,
                        Describe("Command: no answer in time; the command may have been carried "
                                 "out and is sent again",
                                 hr),
                        CommandFailure::MayHaveRun);
    if (FAILED(hr))
        throw CComError(hr,
                        Describe(hr == E_OUTOFMEMORY
                                     ? "Command: not sent, no thread for the call"
                                     : "Command: not sent, an earlier call is still inside the "
                                       "server",
                                 hr),
                        CommandFailure::NotSent);
    hr = outcome->load();
    if (FAILED(hr)) {
        if (IsServerGoneBeforeTheCall(hr))
            throw CComError(RPC_E_DISCONNECTED, Describe("Command: the server has gone", hr),
                            CommandFailure::NotSent);
        const CommandFailure failure = ClassifyCommandFailure(hr);
        if (failure == CommandFailure::MayHaveRun)
            throw CComError(
                hr,
                Describe("Command: the server went while it had the command, which may have "
                         "been carried out; it is sent again",
                         hr),
                failure);
        throw CComError(hr, Describe("Command failed", hr), failure);
    }
    return {};
}

LateAnswer CComPagingServer::LastRunOutCommand()
{
    if (m_pLateOutcome == nullptr)
        return LateAnswer::Unknown;
    if (m_pHungCall != nullptr && !m_pHungCall->HasEnded())
        return LateAnswer::Awaited;
    const HRESULT late = m_pLateOutcome->load();
    m_pLateOutcome.reset();
    return SUCCEEDED(late) ? LateAnswer::Taken : LateAnswer::Unknown;
}

HRESULT CComPagingServer::Advise(IServerEvents *sink, std::uint32_t *cookie)
{
    m_retired.Purge();
    if (sink == nullptr || cookie == nullptr)
        return E_POINTER;
    SinkPtr object(new CComEventSink(sink, m_eventIid));
    auto marshalled = std::make_shared<MarshalledSink>(static_cast<IDispatch *>(object.get()));
    HRESULT hr = marshalled->Status();
    struct Outcome
    {
        HRESULT hr = E_FAIL;
        DWORD cookie = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    if (SUCCEEDED(hr)) {
        hr = CallWithinLimit(
            [server = m_pServer, eventIid = m_eventIid, marshalled, outcome] {
                IDispatch *proxy = nullptr;
                outcome->hr = marshalled->Take(&proxy);
                if (FAILED(outcome->hr))
                    return;
                IConnectionPoint *point = nullptr;
                outcome->hr = FindEventConnectionPoint(server.get(), eventIid, &point);
                if (SUCCEEDED(outcome->hr)) {
                    outcome->hr = point->Advise(proxy, &outcome->cookie);
                    point->Release();
                }
                proxy->Release();
            },
            // Advised after all, too late: nobody could revoke it.
            [server = m_pServer, eventIid = m_eventIid, outcome] {
                IConnectionPoint *point = nullptr;
                if (SUCCEEDED(outcome->hr)
                    && SUCCEEDED(FindEventConnectionPoint(server.get(), eventIid, &point))) {
                    point->Unadvise(outcome->cookie);
                    point->Release();
                }
            });
    }
    if (SUCCEEDED(hr))
        hr = outcome->hr;
    marshalled.reset();
    if (FAILED(hr)) {
        Retire(std::move(object));
        return hr;
    }
    const DWORD value = outcome->cookie;
    auto existing = m_sinks.find(value);
    if (existing != m_sinks.end()) {
        // The server handed out a cookie twice; the older sink can no
        // longer be revoked through it.
        Retire(std::move(existing->second));
        m_sinks.erase(existing);
    }
    m_sinks[value] = std::move(object);
    *cookie = value;
    return S_OK;
}

HRESULT CComPagingServer::Unadvise(std::uint32_t cookie)
{
    m_retired.Purge();
    auto found = m_sinks.find(cookie);
    if (found == m_sinks.end())
        return CONNECT_E_NOCONNECTION;
    SinkPtr sink = std::move(found->second);
    m_sinks.erase(found);

    auto outcome = std::make_shared<HRESULT>(E_FAIL);
    HRESULT hr = CallWithinLimit([server = m_pServer, eventIid = m_eventIid, cookie, outcome] {
        IConnectionPoint *point = nullptr;
        *outcome = FindEventConnectionPoint(server.get(), eventIid, &point);
        if (SUCCEEDED(*outcome)) {
            *outcome = point->Unadvise(cookie);
            point->Release();
        }
    });
    if (SUCCEEDED(hr))
        hr = *outcome;
    Retire(std::move(sink));
    m_retired.Purge();
    return hr;
}

HRESULT CComPagingServer::CallWithinLimit(std::function<void()> work,
                                          std::function<void()> whenAbandoned)
{
    m_bLastCallHeldBack = true;
    // A late answer that nobody asked for is of no use once calls go out again.
    if (m_pHungCall == nullptr || m_pHungCall->HasEnded())
        m_pLateOutcome.reset();
    if (m_pHungCall != nullptr) {
        // Calls behind it would only queue up in the server, each holding a
        // thread here.
        if (!m_pHungCall->HasEnded())
            return RPC_E_CALL_CANCELED;
        m_pHungCall.reset();
    }
    std::shared_ptr<CComBoundedCall> call =
        CComBoundedCall::Start(std::move(work), std::move(whenAbandoned));
    if (call == nullptr)
        return E_OUTOFMEMORY;
    m_bLastCallHeldBack = false;
    const HRESULT hr = call->Wait(m_waits.NextWaitMs());
    if (hr == RPC_E_CALL_CANCELED) {
        m_waits.NoteRanOut();
        m_pHungCall = std::move(call);
    } else {
        m_waits.NoteAnswered();
    }
    return hr;
}

void CComPagingServer::Retire(SinkPtr sink)
{
    sink->Revoke();
    // Whatever the server still holds of the sink now reaches nothing.
    CoDisconnectObject(static_cast<IDispatch *>(sink.get()), 0);
    m_retired.Add(std::move(sink));
}
