#include "platform/FileLock.h"

#include "SystemText.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <vector>

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Rights that let their holder open the file for a lock, or give himself
// those rights.
constexpr ACCESS_MASK kOpensForLocking = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA
    | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
constexpr ACCESS_MASK kWrites = FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL;

// The owner and access list of a file, as the system gives them.
class Security
{
public:
    Security() = default;
    ~Security() { LocalFree(m_descriptor); }
    Security(const Security &) = delete;
    Security &operator=(const Security &) = delete;

    bool ReadFrom(HANDLE file)
    {
        return GetSecurityInfo(file, SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &m_owner,
                               nullptr, &m_dacl, nullptr, &m_descriptor)
            == ERROR_SUCCESS;
    }
    bool ReadFrom(const std::string &path)
    {
        return GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     &m_owner, nullptr, &m_dacl, nullptr, &m_descriptor)
            == ERROR_SUCCESS;
    }
    PSID Owner() const { return m_owner; }
    // Null: everyone may do everything.
    PACL Dacl() const { return m_dacl; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    PSID m_owner = nullptr;
    PACL m_dacl = nullptr;
};

// Calls `visit` with the rights and the account of every entry that allows.
template <typename Visit> bool ForEachAllowed(PACL dacl, Visit visit)
{
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void *entry = nullptr;
        if (!GetAce(dacl, index, &entry))
            return false;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
        if (!visit(allowed->Mask, static_cast<PSID>(&allowed->SidStart)))
            return false;
    }
    return true;
}

// Whether the file's access list lets the account write it. Only the
// account's own entries count: one that writes through a group is not seen,
// and so gets no lock rather than one that others could hold.
bool MayWrite(PSID account, PACL fileDacl)
{
    if (fileDacl == nullptr)
        return true;
    bool writes = false;
    ForEachAllowed(fileDacl, [&](ACCESS_MASK mask, PSID sid) {
        if ((mask & kWrites) != 0 && EqualSid(sid, account))
            writes = true;
        return !writes;
    });
    return writes;
}

// Whether everyone who may open the lock (and so hold it) may write the
// file: a lock that others could take would let them hold up every writer.
bool OnlyWritersMayOpen(const Security &lock, PACL fileDacl)
{
    if (lock.Dacl() == nullptr)
        return fileDacl == nullptr;
    if (lock.Owner() == nullptr || !MayWrite(lock.Owner(), fileDacl))
        return false;
    return ForEachAllowed(lock.Dacl(), [&](ACCESS_MASK mask, PSID sid) {
        return (mask & kOpensForLocking) == 0 || MayWrite(sid, fileDacl);
    });
}

// An access list that lets the file's writers, and nobody else, open the
// lock file; nothing is inherited from the directory.
class WritersOnly
{
public:
    explicit WritersOnly(PACL fileDacl)
    {
        if (fileDacl == nullptr)
            return;
        DWORD size = sizeof(ACL);
        ForEachAllowed(fileDacl, [&](ACCESS_MASK mask, PSID sid) {
            if ((mask & kWrites) != 0)
                size += sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
            return true;
        });
        m_acl.resize((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        PACL acl = reinterpret_cast<PACL>(m_acl.data());
        bool built = InitializeAcl(acl, size, ACL_REVISION)
            && ForEachAllowed(fileDacl, [&](ACCESS_MASK mask, PSID sid) {
                         return (mask & kWrites) == 0
                             || AddAccessAllowedAce(acl, ACL_REVISION,
                                                    FILE_GENERIC_READ | FILE_GENERIC_WRITE, sid);
                     });
        built = built && InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION)
            && SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE)
            && SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
        m_bBuilt = built;
    }
    WritersOnly(const WritersOnly &) = delete;
    WritersOnly &operator=(const WritersOnly &) = delete;

    // Null where the file lets everyone write it, or the list could not be made.
    SECURITY_ATTRIBUTES *Attributes() { return m_bBuilt ? &m_attributes : nullptr; }

private:
    std::vector<DWORD> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_bBuilt = false;
};

HANDLE OpenForLocking(const std::string &path, DWORD disposition, SECURITY_ATTRIBUTES *attributes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL, kShareAll, attributes,
                              disposition, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Keeps the handle only if nobody but the file's writers may open it.
HANDLE OnlyIfWritersAlone(HANDLE file, PACL fileDacl)
{
    Security security;
    if (file != INVALID_HANDLE_VALUE
        && !(security.ReadFrom(file) && OnlyWritersMayOpen(security, fileDacl))) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

HANDLE OpenLock(const std::string &path)
{
    const std::string lockPath = FileLock::LockPathFor(path);
    Security profile;
    if (!profile.ReadFrom(path)) {
        // No file yet whose writers could be asked: the first write makes it.
        return OpenForLocking(lockPath, OPEN_ALWAYS, nullptr);
    }
    // A new lock file gets the rights of the file's writers; an existing one
    // is used only if it has no wider ones.
    WritersOnly writers(profile.Dacl());
    if (profile.Dacl() != nullptr && writers.Attributes() == nullptr)
        return INVALID_HANDLE_VALUE;
    HANDLE file = OnlyIfWritersAlone(OpenForLocking(lockPath, OPEN_ALWAYS, writers.Attributes()),
                                     profile.Dacl());
    if (file == INVALID_HANDLE_VALUE)
        file = OnlyIfWritersAlone(OpenForLocking(path, OPEN_EXISTING, nullptr), profile.Dacl());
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
    // Without a lock that only writers can hold, the write goes on unlocked
    // rather than wait for a lock that anybody could hold.
    HANDLE file = OpenLock(path);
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
