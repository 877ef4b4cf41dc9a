#pragma once
// Scoped hold of a critical section. The holder releases the section only if
// the section's own record agrees that the calling thread holds it, so an
// unbalanced or foreign Unlock can never leave a section it does not own.
#include "trace/CriticalSection.h"

#include <cstdint>

class CSectionLock
{
public:
    // The section is not owned and must outlive this object.
    CSectionLock(CCriticalSection *section, bool lockAtOnce);
    ~CSectionLock();
    CSectionLock(const CSectionLock &) = delete;
    CSectionLock &operator=(const CSectionLock &) = delete;

    // True at once when this object holds the section already; else waits for
    // the section and holds it.
    [[nodiscard]] bool Lock();
    // Leaves the section if this object holds it on the calling thread; true
    // when it left.
    bool Unlock();

    bool IsLocked() const { return m_dwHolder != 0; }

private:
    CCriticalSection *m_pSection;
    std::uint32_t m_dwHolder = 0; // thread holding the section through this object; 0: none
};
