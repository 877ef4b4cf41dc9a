#pragma once
// A recursive lock that keeps a record of the thread that owns it and of how
// often that thread has entered it, so that a scoped lock can check before it
// leaves whether the section is really its own to leave.
#include "platform/ThreadId.h"
#include "util/RuntimeClass.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CCriticalSection : public CObject
{
public:
    CCriticalSection() = default;
    ~CCriticalSection() override;
    CCriticalSection(const CCriticalSection &) = delete;
    CCriticalSection &operator=(const CCriticalSection &) = delete;

    static const CRuntimeClass classCCriticalSection;
    const CRuntimeClass *GetRuntimeClass() const override;

    // Enters the section, waiting while another thread owns it. The owner may
    // enter again; it must then leave as often.
    void Lock();
    // Leaves once. A thread that does not own the section changes nothing.
    void Unlock();

    // The owning thread, 0 when no thread owns the section.
    std::uint32_t GetOwningThread() const;
    // How often the owner has entered and not yet left.
    int GetRecursionCount() const;

private:
    std::mutex m_mutex;
    std::atomic<std::uint32_t> m_dwOwningThread{0};
    std::atomic<int> m_nRecursionCount{0};
};
