#pragma once
// The COM object behind one advised sink: the server calls HandleEvent
// (dispatch id 1) on it, and it passes the text, in the ANSI code page, to
// the program's sink on the calling thread (the user-interface thread).
//
// Its life is its owner's, not its reference count's. The server reaches it
// through references COM keeps for its remote callers, whose count says
// nothing about whether a call can still come in, so a count that fell to
// zero must not free it: the owner frees it only after cutting it off from
// every remote caller (CoDisconnectObject) and only when no call is running
// inside it.
#include "server/PagingServer.h"

#include <windows.h>
#include <oaidl.h>

class CComEventSink final : public IDispatch
{
public:
    CComEventSink(IServerEvents *events, const IID &eventIid);
    CComEventSink(const CComEventSink &) = delete;
    CComEventSink &operator=(const CComEventSink &) = delete;

    // IUnknown: the event interface, IDispatch and IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch: one method, "HandleEvent", dispatch id 1, one text, a
    // 32-bit result.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale,
                                            DISPID *ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *exception, UINT *badArgument) override;

    // After this, events are still answered (with 0) but passed on to nobody.
    void Revoke() { m_pEvents = nullptr; }
    // True while an event is being passed on: the object must not be freed
    // then, since the call returns into it.
    bool IsDispatching() const { return m_nDispatchDepth > 0; }

private:
    ~CComEventSink() = default;
    friend struct ComEventSinkDeleter;

    IServerEvents *m_pEvents;
    IID m_eventIid;
    LONG m_nRefs = 1;
    int m_nDispatchDepth = 0;
};

// Frees a sink that is no longer reachable; see the class comment.
struct ComEventSinkDeleter
{
    void operator()(CComEventSink *sink) const { delete sink; }
};
