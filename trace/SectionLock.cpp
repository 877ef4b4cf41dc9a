#include "trace/SectionLock.h"

#include "util/PointerChecks.h"

CSectionLock::CSectionLock(CCriticalSection *section, bool lockAtOnce)
    : m_pSection(section)
{
    // Without a section nothing is held, which IsLocked tells the caller.
    if (lockAtOnce)
        (void)Lock();
}

CSectionLock::~CSectionLock()
{
    // An early return skipped Unlock: release here, but only a section that
    // is still there and that some thread still owns.
    if (m_dwHolder != 0 && IsValidObject(m_pSection, &CCriticalSection::classCCriticalSection)
        && m_pSection->GetOwningThread() != 0)
        Unlock();
}

bool CSectionLock::Lock()
{
    if (m_dwHolder != 0)
        return true;
    if (m_pSection == nullptr)
        return false;
    m_pSection->Lock();
    m_dwHolder = platform::GetCallingThreadId();
    return true;
}

bool CSectionLock::Unlock()
{
    if (m_dwHolder == 0 || m_pSection == nullptr)
        return false;
    const std::uint32_t self = platform::GetCallingThreadId();
    if (m_pSection->GetOwningThread() != self || m_pSection->GetRecursionCount() < 1 || m_dwHolder != self)
        return false;
    m_pSection->Unlock();
    m_dwHolder = 0;
    return true;
}
