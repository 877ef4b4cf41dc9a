/*
 * Finds the account the process runs as, gives its SID as text and tells whether it owns a file or
 * folder. TokenPart copies one part of the process token into a byte buffer, from which UserSid
 * and OwnerSid pick the SID. The path overload opens a handle and leaves the comparison to the
 * handle overload. Whatever cannot be read ends in an empty text or false.
 */
#include "OwnAccount.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace platform::win32 {

namespace {

// TokenUser or TokenOwner of the process; empty when it cannot be read.
std::vector<unsigned char> TokenPart(TOKEN_INFORMATION_CLASS part)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // Without a buffer this call fails but reports the size needed; a size still 0 afterwards
    // means the token gave nothing.
    GetTokenInformation(token, part, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, part, buffer.data(), size, &size))
        buffer.clear();
    CloseHandle(token);
    return buffer;
}

// The SID lies inside the buffer, so it is valid only while the vector lives unchanged.
PSID UserSid(std::vector<unsigned char> &user)
{
    return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
}

PSID OwnerSid(std::vector<unsigned char> &owner)
{
    return owner.empty() ? nullptr : reinterpret_cast<TOKEN_OWNER *>(owner.data())->Owner;
}

} // namespace

std::string OwnAccountSidText()
{
    std::vector<unsigned char> user = TokenPart(TokenUser);
    char *text = nullptr;
    if (UserSid(user) == nullptr || !ConvertSidToStringSidA(UserSid(user), &text))
        return {};
    std::string result(text);
    LocalFree(text);
    return result;
}

bool IsOwnedByOwnAccount(HANDLE file)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    std::vector<unsigned char> user = TokenPart(TokenUser);
    std::vector<unsigned char> defaultOwner = TokenPart(TokenOwner);
    const bool own = owner != nullptr
        && ((UserSid(user) != nullptr && EqualSid(owner, UserSid(user)))
            || (OwnerSid(defaultOwner) != nullptr && EqualSid(owner, OwnerSid(defaultOwner))));
    // The owner SID points into the descriptor, which is therefore freed only after the
    // comparisons.
    LocalFree(descriptor);
    return own;
}

bool IsOwnedByOwnAccount(const std::string &path, bool directory)
{
    // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (directory ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    const HANDLE file = CreateFileA(path.c_str(), READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool own = IsOwnedByOwnAccount(file);
    CloseHandle(file);
    return own;
}

} // namespace platform::win32
