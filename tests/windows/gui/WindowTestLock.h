#pragma once
// Window tests run as parallel processes, and the program finds its running
// copy by the main window's title: a test that makes a window titled
// "Quorvel" holds this lock (a named mutex of the Wine session) meanwhile.
#include <windows.h>

class CWindowTestLock
{
public:
    CWindowTestLock() : m_hMutex(CreateMutexW(nullptr, FALSE, L"Local\\QuorvelWindowTests"))
    {
        if (m_hMutex != nullptr) {
            const DWORD waited = WaitForSingleObject(m_hMutex, 120000);
            m_bOwned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        }
    }
    ~CWindowTestLock()
    {
        if (m_bOwned)
            ReleaseMutex(m_hMutex);
        if (m_hMutex != nullptr)
            CloseHandle(m_hMutex);
    }
    CWindowTestLock(const CWindowTestLock &) = delete;
    CWindowTestLock &operator=(const CWindowTestLock &) = delete;

private:
    HANDLE m_hMutex;
    bool m_bOwned = false;
};
