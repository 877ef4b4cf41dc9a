#include "server/com/ComBoundedCall.h"

#include <objbase.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Keeps the multi-threaded apartment alive while the process runs: without a
// thread in it, the apartment, and every proxy the calls obtained in it,
// would go with the last call's thread. (CoIncrementMTAUsage does the same
// from Windows 8 on; the nodes run older systems.)
bool KeepMultiThreadedApartment()
{
    static std::once_flag once;
    static bool kept = false;
    std::call_once(once, [] {
        HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (entered == nullptr)
            return;
        try {
            std::thread([entered] {
                const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                kept = SUCCEEDED(hr);
                SetEvent(entered);
                if (FAILED(hr))
                    return;
                // Until the process ends.
                for (;;)
                    Sleep(INFINITE);
            }).detach();
            WaitForSingleObject(entered, INFINITE);
        } catch (const std::system_error &) {
        }
        CloseHandle(entered);
    });
    return kept;
}

} // namespace

std::shared_ptr<CComBoundedCall> CComBoundedCall::Start(std::function<void()> work,
                                                        std::function<void()> whenAbandoned)
{
    if (!KeepMultiThreadedApartment())
        return nullptr;
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ended == nullptr)
        return nullptr;
    std::shared_ptr<CComBoundedCall> call(
        new CComBoundedCall(std::move(work), std::move(whenAbandoned), ended));
    try {
        std::thread([call] { call->Run(); }).detach();
    } catch (const std::system_error &) {
        return nullptr;
    }
    return call;
}

CComBoundedCall::CComBoundedCall(std::function<void()> work, std::function<void()> whenAbandoned,
                                 HANDLE ended)
    : m_work(std::move(work))
    , m_whenAbandoned(std::move(whenAbandoned))
    , m_hEnded(ended)
{
}

CComBoundedCall::~CComBoundedCall()
{
    CloseHandle(m_hEnded);
}

void CComBoundedCall::Run()
{
    // Cannot fail for a new thread once the apartment exists; the work is
    // run all the same, so that it lets go of what it holds.
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A call given up before its thread got going is not made at all.
    if (m_phase.load() == kRunning) {
        m_work();
        int running = kRunning;
        if (!m_phase.compare_exchange_strong(running, kReturned) && m_whenAbandoned)
            m_whenAbandoned();
    }
    // What the call holds is let go of here, in the apartment.
    m_work = nullptr;
    m_whenAbandoned = nullptr;
    if (SUCCEEDED(entered))
        CoUninitialize();
    SetEvent(m_hEnded);
}

HRESULT CComBoundedCall::Wait(DWORD limitMs)
{
    const ULONGLONG end = GetTickCount64() + limitMs;
    for (;;) {
        if (m_phase.load() == kReturned)
            return S_OK;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            break;
        const DWORD left = static_cast<DWORD>(end - now);
        DWORD index = 0;
        HANDLE ended = m_hEnded;
        // In a single-threaded apartment this is COM's modal loop; a thread
        // outside COM just waits.
        const HRESULT hr = CoWaitForMultipleHandles(0, left, 1, &ended, &index);
        if (FAILED(hr) && hr != RPC_S_CALLPENDING)
            WaitForSingleObject(ended, left);
    }
    int running = kRunning;
    if (m_phase.compare_exchange_strong(running, kAbandoned))
        return RPC_E_CALL_CANCELED;
    // The work returned just now.
    return S_OK;
}

bool CComBoundedCall::HasEnded() const
{
    return WaitForSingleObject(m_hEnded, 0) == WAIT_OBJECT_0;
}
