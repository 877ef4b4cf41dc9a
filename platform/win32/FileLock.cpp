#include "platform/FileLock.h"

#include "SystemText.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenLockFile(const std::string &lockPath)
{
    // Every user who shares the profile can open the lock file for reading,
    // whoever created it; a lock needs no more.
    HANDLE file = CreateFileA(lockPath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

std::string FileLock::LockPathFor(const std::string &path)
{
    const std::size_t separator = win32::LastSeparator(path);
    if (separator == std::string::npos)
        return "." + path + ".lock";
    return path.substr(0, separator + 1) + "." + path.substr(separator + 1) + ".lock";
}

FileLock::FileLock(const std::string &path, std::chrono::milliseconds wait)
{
    HANDLE file = OpenLockFile(LockPathFor(path));
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // Kept as a C runtime descriptor, which owns the handle from here on.
    m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY);
    if (m_fd < 0) {
        CloseHandle(file);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Locks on Windows keep others from reading the bytes they cover: one
        // byte far past any contents is locked, so that readers of a file
        // locked itself are not held up.
        OVERLAPPED farByte{};
        farByte.Offset = 0xFFFFFFFE;
        farByte.OffsetHigh = 0x7FFFFFFF;
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &farByte)) {
            m_bHeld = true;
            return;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline)
            return;
        Sleep(2);
    }
}

FileLock::~FileLock()
{
    // Closing the handle releases the lock.
    if (m_fd >= 0)
        _close(m_fd);
}

} // namespace platform
