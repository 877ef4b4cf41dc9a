#pragma once
// The simulator's COM objects: the server object (the dual interface and
// the event connection point) and the class factory that makes one per
// client.
#include "server/com/NorvicasterServer.h"

#include <ocidl.h>

class CSimService;

// Counts the server's objects and locks; when started by COM the server
// ends once the last of them is gone.
class CSimLifetime
{
public:
    explicit CSimLifetime(bool endWhenUnused) : m_bEndWhenUnused(endWhenUnused) {}
    void Lock() { ++m_nCount; }
    void Unlock();

private:
    bool m_bEndWhenUnused;
    long m_nCount = 0;
};

class CSimServerObject final : public INorvicasterServer, public IConnectionPointContainer
{
public:
    CSimServerObject(CSimService &service, CSimLifetime &lifetime, ITypeInfo *typeInfo, unsigned number);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch, through the type library
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale,
                                            DISPID *ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *exception, UINT *badArgument) override;
    // INorvicasterServer
    HRESULT STDMETHODCALLTYPE Command(BSTR text, BSTR *reply) override;
    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint **point) override;

    unsigned Number() const { return m_nNumber; }

private:
    // The one connection point, part of the server object.
    class CEventPoint final : public IConnectionPoint
    {
    public:
        explicit CEventPoint(CSimServerObject &owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return m_owner.AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_owner.Release(); }
        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *iid) override;
        HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer **container) override;
        HRESULT STDMETHODCALLTYPE Advise(IUnknown *sink, DWORD *cookie) override;
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **connections) override;

    private:
        CSimServerObject &m_owner;
    };

    ~CSimServerObject();

    CSimService &m_service;
    CSimLifetime &m_lifetime;
    ITypeInfo *m_pTypeInfo;
    unsigned m_nNumber;
    LONG m_nRefs = 1;
    CEventPoint m_point;
};

class CSimClassFactory final : public IClassFactory
{
public:
    CSimClassFactory(CSimService &service, CSimLifetime &lifetime, ITypeInfo *typeInfo);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the server
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    // Cuts every client of every object off (the server is ending).
    void DisconnectAll();

private:
    CSimService &m_service;
    CSimLifetime &m_lifetime;
    ITypeInfo *m_pTypeInfo;
    unsigned m_nNextNumber = 1;
};

// The server's class, interfaces and type library.
extern const CLSID kSimClsid;
extern const IID kSimServerIid;
extern const IID kSimEventsIid;
extern const GUID kSimLibid;
