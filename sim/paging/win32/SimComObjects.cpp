/*
 * Implements the COM side of the simulated server: the class factory, the server object and the
 * connection point through which clients register event sinks. The factory numbers each object it
 * makes, and the service gets that number with the sinks, so they can be dropped when the object
 * dies. Commands and sinks go on to CSimService; objects and server locks share one CSimLifetime
 * count, which can end the process. HangIfAsked is called at the start of the create, advise and
 * unadvise steps and before an object is deleted.
 */
#include "SimComObjects.h"

#include "SimService.h"
#include "SimText.h"

#include <olectl.h>

#include <set>

const CLSID kSimClsid = {0x2957afd9, 0xfe64, 0x4988, {0x96, 0x58, 0x6e, 0xb3, 0xa3, 0xd9, 0xf2, 0xb8}};
const IID kSimServerIid = {0xe34c0fed, 0xf259, 0x457f, {0xb7, 0xb7, 0xd9, 0x54, 0x8f, 0x18, 0x9c, 0xb2}};
const IID kSimEventsIid = {0xf1443205, 0x1d74, 0x4772, {0x9a, 0xd8, 0x3e, 0x80, 0x02, 0x50, 0x22, 0x82}};
const GUID kSimLibid = {0xe3780baf, 0x8375, 0x4ede, {0xab, 0x8d, 0x0c, 0x19, 0x34, 0x99, 0xae, 0x90}};

namespace {

// The objects alive now, so that quitting can cut their clients off.
std::set<CSimServerObject *> g_objects;

} // namespace

// PostQuitMessage posts to the calling thread, so the last Unlock has to happen on the thread
// whose message loop is to end.
void CSimLifetime::Unlock()
{
    if (--m_nCount <= 0 && m_bEndWhenUnused)
        PostQuitMessage(0);
}

CSimServerObject::CSimServerObject(CSimService &service, CSimLifetime &lifetime, ITypeInfo *typeInfo,
                                   unsigned number)
    : m_service(service), m_lifetime(lifetime), m_pTypeInfo(typeInfo), m_nNumber(number), m_point(*this)
{
    // The object keeps its own reference to the type information; the destructor gives it back.
    m_pTypeInfo->AddRef();
    m_lifetime.Lock();
    g_objects.insert(this);
}

CSimServerObject::~CSimServerObject()
{
    g_objects.erase(this);
    m_service.DropSinksOf(m_nNumber);
    m_pTypeInfo->Release();
    // Comes last because it may ask the process to quit, and by then the sinks and the type
    // information are released.
    m_lifetime.Unlock();
}

HRESULT STDMETHODCALLTYPE CSimServerObject::QueryInterface(REFIID riid, void **object)
{
    if (object == nullptr)
        return E_POINTER;
    // IUnknown must give the same pointer on each query, as COM compares objects by it. The casts
    // pick one base, because the object has several interfaces with separate vtables.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, kSimServerIid))
        *object = static_cast<INorvicasterServer *>(this);
    else if (IsEqualIID(riid, IID_IConnectionPointContainer))
        *object = static_cast<IConnectionPointContainer *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CSimServerObject::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_nRefs));
}

ULONG STDMETHODCALLTYPE CSimServerObject::Release()
{
    // The count is kept in a local, since m_nRefs no longer exists once the object has deleted
    // itself.
    const LONG refs = InterlockedDecrement(&m_nRefs);
    if (refs == 0) {
        // Sleeps while the object is still whole, and only for the last reference; earlier
        // releases do not use up the hang.
        m_service.HangIfAsked(SimStep::Release);
        delete this;
    }
    return static_cast<ULONG>(refs);
}

HRESULT STDMETHODCALLTYPE CSimServerObject::GetTypeInfoCount(UINT *count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::GetTypeInfo(UINT index, LCID, ITypeInfo **info)
{
    if (info == nullptr)
        return E_POINTER;
    if (index != 0) {
        *info = nullptr;
        return DISP_E_BADINDEX;
    }
    // The caller receives a reference of its own and must release it.
    m_pTypeInfo->AddRef();
    *info = m_pTypeInfo;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    return DispGetIDsOfNames(m_pTypeInfo, names, count, ids);
}

HRESULT STDMETHODCALLTYPE CSimServerObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                                   VARIANT *result, EXCEPINFO *exception, UINT *badArgument)
{
    // Lets the type information map the id to a method and call it, so late-bound clients end up
    // in the same Command as those using the interface directly.
    return DispInvoke(static_cast<INorvicasterServer *>(this), m_pTypeInfo, id, flags, params, result, exception,
                      badArgument);
}

HRESULT STDMETHODCALLTYPE CSimServerObject::Command(BSTR text, BSTR *reply)
{
    if (reply == nullptr)
        return E_POINTER;
    *reply = nullptr;
    // Kept alive while the command waits (events, a delay) and a client lets go.
    AddRef();
    // A null BSTR is a valid empty string, and SysStringLen gives 0 for it. Passing the length
    // also keeps null characters inside the text.
    const HRESULT hr = m_service.Command(Utf8FromWide(std::wstring(text != nullptr ? text : L"", SysStringLen(text))));
    // On failure the reply stays null, as set above, so the client has nothing to free.
    if (SUCCEEDED(hr))
        *reply = SysAllocString(L"OK");
    // May delete this object, so only the local hr is used afterwards.
    Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::EnumConnectionPoints(IEnumConnectionPoints **points)
{
    // An output pointer is cleared even on failure, because COM clients and proxies may look at
    // it.
    if (points != nullptr)
        *points = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::FindConnectionPoint(REFIID riid, IConnectionPoint **point)
{
    if (point == nullptr)
        return E_POINTER;
    if (!IsEqualIID(riid, kSimEventsIid)) {
        *point = nullptr;
        return CONNECT_E_NOCONNECTION;
    }
    *point = &m_point;
    // The point is a member of this object and cannot outlive it, so the reference is taken on the
    // object.
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::CEventPoint::QueryInterface(REFIID riid, void **object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *object = static_cast<IConnectionPoint *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::CEventPoint::GetConnectionInterface(IID *iid)
{
    if (iid == nullptr)
        return E_POINTER;
    *iid = kSimEventsIid;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::CEventPoint::GetConnectionPointContainer(
    IConnectionPointContainer **container)
{
    if (container == nullptr)
        return E_POINTER;
    *container = &m_owner;
    m_owner.AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::CEventPoint::Advise(IUnknown *sink, DWORD *cookie)
{
    if (sink == nullptr || cookie == nullptr)
        return E_POINTER;
    *cookie = 0;
    m_owner.m_service.HangIfAsked(SimStep::Advise);
    // The event interface, as a client's sink must answer it; a plain
    // IDispatch would do for calling.
    IDispatch *events = nullptr;
    // Asking for the event interface itself shows at once a client whose sink could not be reached
    // through it.
    HRESULT hr = sink->QueryInterface(kSimEventsIid, reinterpret_cast<void **>(&events));
    if (FAILED(hr)) {
        m_owner.m_service.Line("advise refused: the sink does not answer the event interface");
        return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = m_owner.m_service.Advise(m_owner.m_nNumber, events);
    // Gives back the reference from QueryInterface; a sink that is kept longer needs one taken by
    // its keeper.
    events->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::CEventPoint::Unadvise(DWORD cookie)
{
    m_owner.m_service.HangIfAsked(SimStep::Unadvise);
    // The cookie goes together with the object's number, so the service is told whose connection
    // to end.
    return m_owner.m_service.Unadvise(m_owner.m_nNumber, cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE CSimServerObject::CEventPoint::EnumConnections(IEnumConnections **connections)
{
    if (connections != nullptr)
        *connections = nullptr;
    return E_NOTIMPL;
}

CSimClassFactory::CSimClassFactory(CSimService &service, CSimLifetime &lifetime, ITypeInfo *typeInfo)
    : m_service(service), m_lifetime(lifetime), m_pTypeInfo(typeInfo)
{
}

HRESULT STDMETHODCALLTYPE CSimClassFactory::QueryInterface(REFIID riid, void **object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory *>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CSimClassFactory::CreateInstance(IUnknown *outer, REFIID riid, void **object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // The object has no support for an outer unknown, so aggregation is refused before a hang or a
    // number is used up.
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    m_service.HangIfAsked(SimStep::Create);
    // Numbers are not reused, even when the query below fails, so a number in the log means one
    // object.
    const unsigned number = m_nNextNumber++;
    auto *server = new CSimServerObject(m_service, m_lifetime, m_pTypeInfo, number);
    const HRESULT hr = server->QueryInterface(riid, object);
    // Drops the creator's reference. After a successful query the client's remains; after a failed
    // one this deletes the object, and *object stays null.
    server->Release();
    if (SUCCEEDED(hr))
        m_service.Line("object " + std::to_string(number) + " created for a client");
    return hr;
}

HRESULT STDMETHODCALLTYPE CSimClassFactory::LockServer(BOOL lock)
{
    // A client's lock counts like a living object, so the server stays up between objects while it
    // is held.
    if (lock)
        m_lifetime.Lock();
    else
        m_lifetime.Unlock();
    return S_OK;
}

void CSimClassFactory::DisconnectAll()
{
    // Works on a copy, because disconnecting can release the last reference, and the destructor
    // then erases the object from g_objects, which would break a loop over the original.
    const std::set<CSimServerObject *> objects = g_objects;
    for (CSimServerObject *object : objects)
        CoDisconnectObject(static_cast<INorvicasterServer *>(object), 0);
}
