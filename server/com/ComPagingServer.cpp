#include "server/com/ComPagingServer.h"

#include "server/com/BstrText.h"
#include "server/com/CommandWaitFilter.h"
#include "server/com/NorvicasterServer.h"

#include <cstdio>
#include <utility>

namespace {

std::string Describe(const char *what, HRESULT hr)
{
    char text[80];
    std::snprintf(text, sizeof text, "%s: 0x%08lX", what, static_cast<unsigned long>(hr));
    return text;
}

} // namespace

CComPagingServer::CComPagingServer(INorvicasterServer *server, const IID &eventIid,
                                   const ComServerTimeouts &timeouts)
    : m_pServer(server), m_eventIid(eventIid), m_timeouts(timeouts)
{
}

CComPagingServer::~CComPagingServer()
{
    while (!m_sinks.empty())
        Unadvise(m_sinks.begin()->first);
    // A sink still inside one of its calls is left to the process's end:
    // the call returns into it.
    for (SinkPtr &sink : m_retired) {
        if (sink->IsDispatching())
            (void)sink.release();
    }
    m_retired.clear();
    if (m_pServer != nullptr) {
        // Letting go is a call to the server too.
        CCommandWaitFilter wait(WaitLimit());
        m_pServer->Release();
    }
}

bool CComPagingServer::IsServerGone(HRESULT hr)
{
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x80010108u:  // RPC_E_DISCONNECTED
    case 0x80010007u:  // RPC_E_SERVER_DIED
    case 0x80010012u:  // RPC_E_SERVER_DIED_DNE
    case 0x800401FDu:  // CO_E_OBJNOTCONNECTED
    case 0x800706BAu:  // RPC_S_SERVER_UNAVAILABLE
    case 0x800706BEu:  // RPC_S_CALL_FAILED
    case 0x800706BFu:  // RPC_S_CALL_FAILED_DNE
        return true;
    default:
        return false;
    }
}

std::string CComPagingServer::Command(const std::string &text)
{
    PurgeRetiredSinks();
    BSTR command = BstrFromAnsi(text);
    if (command == nullptr)
        throw CComError(E_OUTOFMEMORY, "Command: no memory for the text");
    BSTR reply = nullptr;
    HRESULT hr = S_OK;
    {
        CCommandWaitFilter wait(WaitLimit());
        // Early-bound: the first method after IDispatch's, through the table.
        hr = m_pServer->Command(command, &reply);
        if (hr == RPC_E_CALL_CANCELED && wait.Cancelled())
            m_bUnresponsive = true;
        else if (SUCCEEDED(hr))
            m_bUnresponsive = false;
    }
    SysFreeString(command);
    SysFreeString(reply);  // never used
    if (FAILED(hr)) {
        if (IsServerGone(hr))
            throw CComError(RPC_E_DISCONNECTED, Describe("Command: the server has gone", hr));
        throw CComError(hr, Describe("Command failed", hr));
    }
    return {};
}

HRESULT CComPagingServer::FindEventConnectionPoint(IConnectionPoint **point)
{
    *point = nullptr;
    IConnectionPointContainer *container = nullptr;
    HRESULT hr = m_pServer->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    if (FAILED(hr))
        return hr;
    hr = container->FindConnectionPoint(m_eventIid, point);
    container->Release();
    return hr;
}

HRESULT CComPagingServer::Advise(IServerEvents *sink, std::uint32_t *cookie)
{
    PurgeRetiredSinks();
    if (sink == nullptr || cookie == nullptr)
        return E_POINTER;
    SinkPtr object(new CComEventSink(sink, m_eventIid));
    DWORD value = 0;
    HRESULT hr = S_OK;
    {
        // A hung server holds the caller no longer than a command.
        CCommandWaitFilter wait(WaitLimit());
        IConnectionPoint *point = nullptr;
        hr = FindEventConnectionPoint(&point);
        if (SUCCEEDED(hr)) {
            hr = point->Advise(static_cast<IDispatch *>(object.get()), &value);
            point->Release();
        }
    }
    if (FAILED(hr)) {
        Retire(std::move(object));
        return hr;
    }
    // The connection keeps no lasting reference on the sink: the one Advise
    // added is given back. The sink's life is this object's to end.
    object->Release();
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
    PurgeRetiredSinks();
    auto found = m_sinks.find(cookie);
    if (found == m_sinks.end())
        return CONNECT_E_NOCONNECTION;
    SinkPtr sink = std::move(found->second);
    m_sinks.erase(found);

    HRESULT hr = S_OK;
    {
        // Shut-down waits for a hung server no longer than for a command.
        CCommandWaitFilter wait(WaitLimit());
        IConnectionPoint *point = nullptr;
        hr = FindEventConnectionPoint(&point);
        if (SUCCEEDED(hr)) {
            // The connection point gives back a reference it holds; it is
            // the one given back at Advise, so it is taken again first.
            sink->AddRef();
            hr = point->Unadvise(cookie);
            point->Release();
        }
    }
    Retire(std::move(sink));
    PurgeRetiredSinks();
    return hr;
}

DWORD CComPagingServer::WaitLimit() const
{
    return m_bUnresponsive ? m_timeouts.unresponsiveMs : m_timeouts.commandMs;
}

void CComPagingServer::Retire(SinkPtr sink)
{
    sink->Revoke();
    // Whatever the server still holds of the sink now reaches nothing.
    CoDisconnectObject(static_cast<IDispatch *>(sink.get()), 0);
    m_retired.push_back(std::move(sink));
}

void CComPagingServer::PurgeRetiredSinks()
{
    std::erase_if(m_retired, [](const SinkPtr &sink) { return !sink->IsDispatching(); });
}
