/*
 * Decides whether a pipe's server runs under an accepted account. The pipe gives the server's
 * process id, the process its token, and the token the user to compare; the pipe's owner is asked
 * only when the process or token cannot be opened. The check for the own user reads this process's
 * token and passes its user to the general check.
 */
#include "PipeServerCheck.h"

#include <aclapi.h>

#include <vector>

namespace platform::win32 {

namespace {

class OwnedHandle
{
public:
    explicit OwnedHandle(HANDLE h = nullptr) : m_h(h) { }
    ~OwnedHandle()
    {
        if (m_h != nullptr)
            CloseHandle(m_h);
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    HANDLE Get() const { return m_h; }
    // For a call that stores a new handle; use it only while empty, since a handle already held
    // would be overwritten unclosed.
    HANDLE *Receive() { return &m_h; }

private:
    HANDLE m_h;
};

// The TOKEN_USER of a token, empty when it cannot be read.
std::vector<BYTE> TokenUser(HANDLE token)
{
    DWORD size = 0;
    // This first call has no buffer and is expected to fail; it only reports the size needed.
    GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER))
        return {};
    std::vector<BYTE> user(size);
    if (!GetTokenInformation(token, ::TokenUser, user.data(), size, &size))
        return {};
    return user;
}

// The result points into the buffer, which must not be empty and must outlive every use of it.
PSID UserOf(std::vector<BYTE> &tokenUser)
{
    return reinterpret_cast<TOKEN_USER *>(tokenUser.data())->User.Sid;
}

bool IsUserOrSystem(PSID candidate, PSID user)
{
    return IsValidSid(candidate)
        && (EqualSid(candidate, user) || IsWellKnownSid(candidate, WinLocalSystemSid));
}

bool IsPipeOwnedBySystem(HANDLE pipe)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    // The owner points into the descriptor, so it is tested before the descriptor is freed.
    const bool system =
        owner != nullptr && IsValidSid(owner) && IsWellKnownSid(owner, WinLocalSystemSid);
    LocalFree(descriptor);
    return system;
}

} // namespace

bool IsPipeServerUserOrSystem(HANDLE pipe, PSID user)
{
    ULONG serverId = 0;
    if (!GetNamedPipeServerProcessId(pipe, &serverId))
        return false;
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId));
    OwnedHandle token;
    if (process.Get() == nullptr || !OpenProcessToken(process.Get(), TOKEN_QUERY, token.Receive()))
        return IsPipeOwnedBySystem(pipe);
    std::vector<BYTE> serverUser = TokenUser(token.Get());
    // A token that opens but gives no user ends in false, without asking for the pipe's owner.
    return !serverUser.empty() && IsUserOrSystem(UserOf(serverUser), user);
}

bool IsPipeServerOwnUserOrSystem(HANDLE pipe)
{
    OwnedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive()))
        return false;
    std::vector<BYTE> ownUser = TokenUser(token.Get());
    return !ownUser.empty() && IsPipeServerUserOrSystem(pipe, UserOf(ownUser));
}

} // namespace platform::win32
