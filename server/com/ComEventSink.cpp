#include "server/com/ComEventSink.h"

#include "server/com/BstrText.h"

#include <exception>
#include <string>

namespace {

constexpr DISPID kHandleEventId = 1;

} // namespace

CComEventSink::CComEventSink(IServerEvents *events, const IID &eventIid)
    : m_pEvents(events), m_eventIid(eventIid)
{
}

HRESULT STDMETHODCALLTYPE CComEventSink::QueryInterface(REFIID riid, void **object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, m_eventIid)) {
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The count is kept for COM's sake; the owner decides when the object goes.
ULONG STDMETHODCALLTYPE CComEventSink::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_nRefs));
}

ULONG STDMETHODCALLTYPE CComEventSink::Release()
{
    const LONG refs = InterlockedDecrement(&m_nRefs);
    return refs > 0 ? static_cast<ULONG>(refs) : 0;
}

HRESULT STDMETHODCALLTYPE CComEventSink::GetTypeInfoCount(UINT *count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CComEventSink::GetTypeInfo(UINT, LCID, ITypeInfo **info)
{
    if (info != nullptr)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CComEventSink::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    if (names == nullptr || ids == nullptr || count == 0)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        // Only the method has a name; its parameter has none to look up.
        if (i == 0 && names[0] != nullptr && lstrcmpiW(names[0], L"HandleEvent") == 0) {
            ids[0] = kHandleEventId;
        } else {
            ids[i] = DISPID_UNKNOWN;
            hr = DISP_E_UNKNOWNNAME;
        }
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CComEventSink::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                                VARIANT *result, EXCEPINFO *, UINT *badArgument)
{
    if (id != kHandleEventId)
        return DISP_E_MEMBERNOTFOUND;
    if ((flags & DISPATCH_METHOD) == 0)
        return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs != 1)
        return DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;

    // A text, or anything that converts to one (a by-reference text too).
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR))) {
        if (badArgument != nullptr)
            *badArgument = 0;
        return DISP_E_TYPEMISMATCH;
    }
    const std::string ansi = AnsiFromBstr(V_BSTR(&text));
    VariantClear(&text);

    std::int32_t answer = 0;
    if (m_pEvents != nullptr) {
        // Keeps the object alive across the handler, which may revoke it.
        ++m_nDispatchDepth;
        try {
            answer = m_pEvents->HandleEvent(ansi);
        } catch (...) {
            // No exception may cross into COM; the event has been handled
            // as far as it went.
            answer = 0;
        }
        --m_nDispatchDepth;
    }
    if (result != nullptr) {
        VariantInit(result);
        V_VT(result) = VT_I4;
        V_I4(result) = answer;
    }
    return S_OK;
}
