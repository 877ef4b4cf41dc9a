/*
 * Prepares a folder for the current user and offers a lock file that one holder at a time can
 * have. EnsurePrivateDirectory builds an access list around CurrentUserId, makes the parents and
 * the folder, then has WhyDirectoryNotOurs judge what stands at the path; both return an empty
 * text for success. PrivateLock works apart from them and keeps its lock for the object's
 * lifetime.
 */
#include "platform/PrivateFolder.h"

#include "OwnAccount.h"

#include <windows.h>

#include <sddl.h>

#include <cstdlib>

namespace platform {

namespace {

// A value too long for the buffer counts as unset: the call then returns the size needed, which
// exceeds the buffer.
std::string EnvironmentText(const char *name)
{
    char value[MAX_PATH * 2] = {};
    const DWORD size = GetEnvironmentVariableA(name, value, sizeof value);
    return size > 0 && size < sizeof value ? std::string(value, size) : std::string();
}

std::string DescribeAttributes(DWORD attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "missing";
    // Tested before the folder bit, because a link to a folder carries both attributes.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return "a link (reparse point)";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return "not a folder";
    return {};
}

// Parents made here keep the access list they inherit.
void MakeParents(const std::string &path)
{
    for (std::size_t at = path.find_first_of("\\/", 3); at != std::string::npos;
         at = path.find_first_of("\\/", at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
}

} // namespace

PrivateLock::PrivateLock(const std::string &path)
{
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info{};
    // All zero means offset 0: the lock covers the first byte, which Windows allows even in an
    // empty file.
    OVERLAPPED whole{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0
        || !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &whole)) {
        CloseHandle(file);
        return;
    }
    m_nHandle = reinterpret_cast<std::intptr_t>(file);
}

PrivateLock::~PrivateLock()
{
    // Closing the handle lets go of the lock.
    if (IsHeld())
        CloseHandle(reinterpret_cast<HANDLE>(m_nHandle));
}

std::string UserStateDirectory()
{
    std::string local = EnvironmentText("LOCALAPPDATA");
    if (local.empty()) {
        const std::string profile = EnvironmentText("USERPROFILE");
        if (!profile.empty())
            local = profile + "\\AppData\\Local";
    }
    return local;
}

std::string CurrentUserId()
{
    const std::string sid = win32::OwnAccountSidText();
    // The fallback is no valid SID, so the access list EnsurePrivateDirectory builds from it does
    // not convert and no folder is made.
    return sid.empty() ? std::string("S-unknown") : sid;
}

std::string WhyDirectoryNotOurs(const std::string &path)
{
    std::string why = DescribeAttributes(GetFileAttributesA(path.c_str()));
    if (why.empty() && !win32::IsOwnedByOwnAccount(path, true))
        why = "owned by another account";
    return why;
}

std::string EnsurePrivateDirectory(const std::string &path)
{
    // The user and the system alone, and nothing inherited from above.
    const std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + CurrentUserId() + ")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return "its access list cannot be made";
    MakeParents(path);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // ERROR_ALREADY_EXISTS also comes for a plain file of that name, which the final check turns
    // down.
    const bool made = CreateDirectoryA(path.c_str(), &attributes) != FALSE
        || GetLastError() == ERROR_ALREADY_EXISTS;
    LocalFree(descriptor);
    if (!made)
        return "it cannot be made";
    return WhyDirectoryNotOurs(path);
}

} // namespace platform
