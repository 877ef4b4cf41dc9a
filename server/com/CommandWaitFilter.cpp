/*
 * Replaces the calling thread's COM message filter for the object's lifetime and puts the former
 * one back at the end. The deadline runs from construction, and COM's callbacks compare it with
 * the tick count. The helper thread cancels nothing itself: its posted messages only make COM ask
 * MessagePending on the waiting thread. Filters belong to a thread, so the object must be
 * destroyed on the thread that made it.
 */
#include "server/com/CommandWaitFilter.h"

namespace {

// After the limit, the wake-up is repeated now and then in case the filter
// was asked a moment too early.
constexpr DWORD kRewakeMs = 50;

} // namespace

CCommandWaitFilter::CCommandWaitFilter(DWORD limitMs)
    : m_nLimitMs(limitMs), m_nStart(GetTickCount64()), m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    m_bRegistered = SUCCEEDED(CoRegisterMessageFilter(this, &m_pPrevious));
    if (!m_bRegistered || m_hDone == nullptr)
        return;
    const DWORD thread = GetCurrentThreadId();
    HANDLE done = m_hDone;
    // Captures copies only, so the thread never touches the object. With a limit of 5000 it posts
    // after about 5000 ms, then about every 50 ms until the event is set.
    m_waker = std::thread([thread, done, limitMs] {
        DWORD wait = limitMs;
        while (WaitForSingleObject(done, wait) == WAIT_TIMEOUT) {
            PostThreadMessageW(thread, WM_NULL, 0, 0);
            wait = kRewakeMs;
        }
    });
}

CCommandWaitFilter::~CCommandWaitFilter()
{
    // The order matters: the event ends the helper's wait, the join sees it out, and only then may
    // the handle be closed.
    if (m_hDone != nullptr)
        SetEvent(m_hDone);
    if (m_waker.joinable())
        m_waker.join();
    if (m_hDone != nullptr)
        CloseHandle(m_hDone);
    if (m_bRegistered) {
        IMessageFilter *ours = nullptr;
        CoRegisterMessageFilter(m_pPrevious, &ours);
    }
    if (m_pPrevious != nullptr)
        m_pPrevious->Release();
}

bool CCommandWaitFilter::Expired() const { return GetTickCount64() - m_nStart >= m_nLimitMs; }

HRESULT STDMETHODCALLTYPE CCommandWaitFilter::QueryInterface(REFIID riid, void **object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMessageFilter)) {
        *object = static_cast<IMessageFilter *>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Server events come in while the command waits: they are let in.
DWORD STDMETHODCALLTYPE CCommandWaitFilter::HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount,
                                                              LPINTERFACEINFO info)
{
    if (m_pPrevious != nullptr)
        return m_pPrevious->HandleInComingCall(callType, caller, tickCount, info);
    return SERVERCALL_ISHANDLED;
}

// A busy server is asked again a little later, until the limit.
DWORD STDMETHODCALLTYPE CCommandWaitFilter::RetryRejectedCall(HTASK, DWORD, DWORD rejectType)
{
    // To COM, -1 means give the call up; a value of 100 or more means retry after that many
    // milliseconds.
    if (rejectType == SERVERCALL_REJECTED || Expired())
        return static_cast<DWORD>(-1);
    return 100;
}

DWORD STDMETHODCALLTYPE CCommandWaitFilter::MessagePending(HTASK, DWORD, DWORD)
{
    if (Expired()) {
        m_bCancelled = true;
        return PENDINGMSG_CANCELCALL;
    }
    return PENDINGMSG_WAITDEFPROCESS;
}
