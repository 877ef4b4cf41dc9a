#pragma once
// One call to the paging server with a real deadline.
//
// A server that hangs without pumping messages never answers, and COM's own
// wait cannot be cut short in every system (see docs/com-link.md): the call
// is therefore made on a thread of its own in the multi-threaded apartment,
// and the calling thread (the window's, a single-threaded apartment) waits
// for it in COM's modal loop. That loop lets the server's calls to our sink
// in, so events still arrive on the window's thread, and keeps the window
// painted, but keeps user input back. A call past its deadline is given up:
// its thread runs on alone and, when the server answers at last, lets go of
// what the call holds and ends; one that the server never answers stays
// blocked until the process ends.
//
// The work of a call may touch only what it owns (captured by value or
// through shared state): the caller may be gone by the time it runs to its
// end. Interface pointers it uses must be valid in the multi-threaded
// apartment, which is kept alive for the whole process (one thread that
// only waits), so pointers obtained there outlive the call that obtained
// them.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

class CComBoundedCall
{
public:
    // Starts work on a new thread of the multi-threaded apartment. When the
    // caller gives up waiting, whenAbandoned runs on that thread after work
    // (to undo what the call achieved late); otherwise it never runs. Work
    // given up before its thread got going does not run. Either way both
    // are destroyed on that thread. Null when no thread could be started:
    // work then never runs, and both are destroyed on this thread.
    static std::shared_ptr<CComBoundedCall> Start(std::function<void()> work,
                                                  std::function<void()> whenAbandoned);

    ~CComBoundedCall();
    CComBoundedCall(const CComBoundedCall &) = delete;
    CComBoundedCall &operator=(const CComBoundedCall &) = delete;

    // Waits up to limitMs, letting the server's calls in. S_OK when work
    // has returned (what it wrote may be read now); RPC_E_CALL_CANCELED when
    // the call has been given up. Once only.
    HRESULT Wait(DWORD limitMs);
    // True once the thread has finished with work and whenAbandoned.
    bool HasEnded() const;

private:
    enum Phase : int
    {
        kRunning,
        kReturned,
        kAbandoned,
    };

    CComBoundedCall(std::function<void()> work, std::function<void()> whenAbandoned, HANDLE ended);
    void Run();

    std::function<void()> m_work;
    std::function<void()> m_whenAbandoned;
    HANDLE m_hEnded;
    std::atomic<int> m_phase{kRunning};
};
