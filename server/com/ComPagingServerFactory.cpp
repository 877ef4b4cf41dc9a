/*
 * Turns a set of identifiers into a running server object and wraps it in a CComPagingServer.
 * Create and CreateAgain differ only in their time limit: both go through CreateWithin, which
 * settles the identifiers on the caller's thread, hands the COM work to a bounded call and waits
 * for it. Worker and caller share one reference-counted outcome, so a worker that outlives the
 * wait still has valid memory to write to.
 */
#include "server/com/ComPagingServerFactory.h"

#include "server/com/ComBoundedCall.h"
#include "server/com/ComPagingServer.h"
#include "server/com/NorvicasterServer.h"

#include <utility>

CComPagingServerFactory::CComPagingServerFactory(std::string profilePath, const ComServerTimeouts &timeouts)
    : m_strProfilePath(std::move(profilePath)), m_bFromProfile(true), m_ids(DefaultNorvicasterIds()),
      m_timeouts(timeouts)
{
}

CComPagingServerFactory::CComPagingServerFactory(const NorvicasterIds &ids, const ComServerTimeouts &timeouts)
    : m_bFromProfile(false), m_ids(ids), m_timeouts(timeouts)
{
}

HRESULT CComPagingServerFactory::CurrentIds(NorvicasterIds &ids)
{
    // Defaults go in first because the profile replaces only the identifiers it names.
    ids = m_bFromProfile ? DefaultNorvicasterIds() : m_ids;
    // Cleared on every creation, so a key from an earlier failure is not reported for a later one.
    m_strBadKey.clear();
    if (!m_bFromProfile)
        return S_OK;
    return ReadNorvicasterIds(m_strProfilePath, ids, m_strBadKey);
}

HRESULT CComPagingServerFactory::Create(std::unique_ptr<IPagingServer> &server)
{
    return CreateWithin(server, m_timeouts.startMs);
}

HRESULT CComPagingServerFactory::CreateAgain(std::unique_ptr<IPagingServer> &server)
{
    return CreateWithin(server, m_timeouts.commandMs);
}

HRESULT CComPagingServerFactory::CreateWithin(std::unique_ptr<IPagingServer> &server, DWORD limitMs)
{
    server.reset();
    NorvicasterIds ids;
    const HRESULT hr = CurrentIds(ids);
    if (FAILED(hr))
        return hr;

    struct Outcome
    {
        HRESULT hr = E_FAIL;
        INorvicasterServer *server = nullptr;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::shared_ptr<CComBoundedCall> call = CComBoundedCall::Start(
        [ids, outcome] {
            IUnknown *object = nullptr;
            outcome->hr = CoCreateInstance(ids.clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                                           reinterpret_cast<void **>(&object));
            if (FAILED(outcome->hr))
                return;
            outcome->hr = OleRun(object);
            if (SUCCEEDED(outcome->hr))
                outcome->hr =
                    object->QueryInterface(ids.iid, reinterpret_cast<void **>(&outcome->server));
            // QueryInterface took a reference of its own, so this one is dropped whether or not it
            // succeeded.
            object->Release();
        },
        // Made after all, too late: let go of it again.
        [outcome] {
            // Null when the late creation failed, in which case there is nothing to let go of.
            if (outcome->server != nullptr)
                outcome->server->Release();
            outcome->server = nullptr;
        });
    if (call == nullptr)
        return E_OUTOFMEMORY;
    // A start that runs out of time is reported as the bus link reports it.
    if (call->Wait(limitMs) == RPC_E_CALL_CANCELED)
        return CO_E_SERVER_EXEC_FAILURE;
    if (FAILED(outcome->hr) || outcome->server == nullptr)
        return FAILED(outcome->hr) ? outcome->hr : E_NOINTERFACE;
    // The single reference moves to the new object, which releases it from its own destructor.
    server = std::make_unique<CComPagingServer>(std::exchange(outcome->server, nullptr),
                                                ids.eventIid, m_timeouts);
    return S_OK;
}
