// Who may open the lock beside a profile: only the profile's writers. A lock
// file that others may read would let them hold the lock, and with it every
// write of the program. (One user here: the access lists are checked as the
// system stores them, not by logging on as another user.)
#include "platform/FileLock.h"
#include "platform/PrivateProfile.h"
#include "tests/support/NamedRows.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

const char kEveryone[] = "S-1-1-0";

std::string OwnSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    char buffer[256];
    DWORD size = 0;
    std::string text;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
        char *sid = nullptr;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

// Sets the file's access list from SDDL, "ME" standing for our own account.
bool SetAccess(const std::string &path, std::string sddl)
{
    const std::string me = OwnSid();
    for (std::size_t at = sddl.find("ME"); at != std::string::npos; at = sddl.find("ME", at))
        sddl.replace(at, 2, me);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    const bool set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor) != FALSE;
    LocalFree(descriptor);
    return set;
}

// The accounts the file's access list allows any of the rights, as SID
// strings (a null list: everyone).
std::set<std::string> AccountsAllowed(const std::string &path, ACCESS_MASK rights)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return {"<unreadable>"};
    std::set<std::string> accounts;
    if (dacl == nullptr)
        accounts.insert(kEveryone);
    for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index) {
        void *entry = nullptr;
        if (!GetAce(dacl, index, &entry)
            || static_cast<ACE_HEADER *>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
        char *sid = nullptr;
        if ((allowed->Mask & rights) != 0
            && ConvertSidToStringSidA(const_cast<DWORD *>(&allowed->SidStart), &sid)) {
            accounts.insert(sid);
            LocalFree(sid);
        }
    }
    LocalFree(descriptor);
    return accounts;
}

constexpr ACCESS_MASK kOpening =
    FILE_READ_DATA | FILE_WRITE_DATA | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;
constexpr ACCESS_MASK kWriting = FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL;

struct LockAccessCase
{
    const char *name;
    const char *profileAccess;
    const char *leftOverLockAccess; // nullptr: no lock file yet
    bool held;
};
using named_rows::PrintTo;

class ProfileLockAccessTest : public ::testing::TestWithParam<LockAccessCase>
{
};

TEST_P(ProfileLockAccessTest, OnlyALockTheWritersAloneMayOpenIsTaken)
{
    const LockAccessCase &c = GetParam();
    ASSERT_FALSE(OwnSid().empty());
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    const std::string lockPath = platform::FileLock::LockPathFor(path);
    TempDirectory::WriteFile(path, "[Messages]\r\nAddNode=0\r\n");
    ASSERT_TRUE(SetAccess(path, c.profileAccess));
    if (c.leftOverLockAccess != nullptr) {
        TempDirectory::WriteFile(lockPath, "");
        ASSERT_TRUE(SetAccess(lockPath, c.leftOverLockAccess));
    }

    {
        const platform::FileLock lock(path);
        EXPECT_EQ(lock.IsHeld(), c.held);
    }
    // Whoever may open a new lock file may write the profile.
    if (c.leftOverLockAccess == nullptr) {
        const std::set<std::string> openers = AccountsAllowed(lockPath, kOpening);
        const std::set<std::string> writers = AccountsAllowed(path, kWriting);
        EXPECT_TRUE(std::includes(writers.begin(), writers.end(), openers.begin(), openers.end()));
        EXPECT_EQ(openers.count(kEveryone), writers.count(kEveryone));
        EXPECT_EQ(openers.count(OwnSid()), 1u);
    }
    // Locked or not, the write goes through.
    EXPECT_TRUE(platform::PrivateProfileWriteString("Messages", "AddNode", "1", path));
}

// FA: all rights, FR: reading; WD: everyone.
const LockAccessCase kLockAccessCases[] = {
    {"NewLockFileLetsOnlyTheWritersIn", "D:P(A;;FA;;;ME)(A;;FR;;;WD)", nullptr, true},
    {"EveryoneWrites", "D:P(A;;FA;;;WD)", nullptr, true},
    {"LockOfTheWritersIsTaken", "D:P(A;;FA;;;ME)(A;;FR;;;WD)", "D:P(A;;FA;;;ME)", true},
    // Nor is the profile itself locked, which everyone may read.
    {"LockEveryoneMayReadIsNotTaken", "D:P(A;;FA;;;ME)(A;;FR;;;WD)", "D:P(A;;FA;;;ME)(A;;FR;;;WD)",
     false},
};

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileLockAccessTest, ::testing::ValuesIn(kLockAccessCases),
                         named_rows::RowName());

} // namespace
