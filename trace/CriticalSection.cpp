/*
 * A recursive lock made from a plain mutex, an owner id and a count: the first Lock takes the
 * mutex, the last matching Unlock frees it.
 */
#include "trace/CriticalSection.h"

const CRuntimeClass CCriticalSection::classCCriticalSection{"CCriticalSection", sizeof(CCriticalSection),
                                                            &CObject::classCObject};

CCriticalSection::~CCriticalSection() = default;

const CRuntimeClass *CCriticalSection::GetRuntimeClass() const
{
    return &classCCriticalSection;
}

void CCriticalSection::Lock()
{
    const std::uint32_t self = platform::GetCallingThreadId();
    // Relaxed order is enough: only this thread ever stores its own id, so a match cannot be
    // stale.
    if (m_dwOwningThread.load(std::memory_order_relaxed) == self) {
        m_nRecursionCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_mutex.lock();
    m_dwOwningThread.store(self, std::memory_order_relaxed);
    m_nRecursionCount.store(1, std::memory_order_relaxed);
}

void CCriticalSection::Unlock()
{
    // Leaving a mutex that another thread holds is undefined; refuse it.
    if (m_dwOwningThread.load(std::memory_order_relaxed) != platform::GetCallingThreadId())
        return;
    // fetch_sub returns the old count: 2 means one entry remains, 1 means leave.
    if (m_nRecursionCount.fetch_sub(1, std::memory_order_relaxed) > 1)
        return;
    // Cleared before the mutex is released, or it could wipe out the next owner's id.
    m_dwOwningThread.store(0, std::memory_order_relaxed);
    m_mutex.unlock();
}

std::uint32_t CCriticalSection::GetOwningThread() const
{
    return m_dwOwningThread.load(std::memory_order_relaxed);
}

int CCriticalSection::GetRecursionCount() const
{
    return m_nRecursionCount.load(std::memory_order_relaxed);
}
