#include "server/com/ComPagingServerFactory.h"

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
    ids = m_bFromProfile ? DefaultNorvicasterIds() : m_ids;
    m_strBadKey.clear();
    if (!m_bFromProfile)
        return S_OK;
    return ReadNorvicasterIds(m_strProfilePath, ids, m_strBadKey);
}

HRESULT CComPagingServerFactory::Create(std::unique_ptr<IPagingServer> &server)
{
    server.reset();
    NorvicasterIds ids;
    HRESULT hr = CurrentIds(ids);
    if (FAILED(hr))
        return hr;

    IUnknown *object = nullptr;
    hr = CoCreateInstance(ids.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&object));
    if (FAILED(hr))
        return hr;
    INorvicasterServer *automation = nullptr;
    hr = OleRun(object);
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(ids.iid, reinterpret_cast<void **>(&automation));
    object->Release();
    if (FAILED(hr))
        return hr;
    server = std::make_unique<CComPagingServer>(automation, ids.eventIid, m_timeouts);
    return S_OK;
}

HRESULT CComPagingServerFactory::CreateAgain(std::unique_ptr<IPagingServer> &server)
{
    return Create(server);
}
