#pragma once
// Bounds how long a command waits for an out-of-process server. COM waits
// for the reply as long as it takes; while it waits it asks the thread's
// message filter what to do about messages that arrive, and the filter may
// cancel the call. This filter is in place for one command: it lets server
// events and the other incoming calls in, and cancels the call (the caller
// gets RPC_E_CALL_CANCELED) once the limit has passed. A helper thread
// posts one wake-up message at the limit, so the filter is asked even when
// nothing else arrives.
#include <windows.h>
#include <objidl.h>

#include <thread>

class CCommandWaitFilter final : public IMessageFilter
{
public:
    explicit CCommandWaitFilter(DWORD limitMs);
    ~CCommandWaitFilter();
    CCommandWaitFilter(const CCommandWaitFilter &) = delete;
    CCommandWaitFilter &operator=(const CCommandWaitFilter &) = delete;

    // True once the filter has cancelled the call.
    bool Cancelled() const { return m_bCancelled; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
    // Lives on its creator's stack for one command.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount,
                                               LPINTERFACEINFO info) override;
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType) override;
    DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tickCount, DWORD pendingType) override;

private:
    bool Expired() const;

    DWORD m_nLimitMs;
    ULONGLONG m_nStart;
    IMessageFilter *m_pPrevious = nullptr;
    bool m_bRegistered = false;
    bool m_bCancelled = false;
    HANDLE m_hDone;
    std::thread m_waker;
};
