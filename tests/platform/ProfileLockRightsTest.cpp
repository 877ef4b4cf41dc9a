// Who may hold the lock on a profile: only those who may write it. A lock
// that any reader could take would let every local user hold up each write
// of the program, and with it the window.
#include "platform/FileLock.h"
#include "platform/PrivateProfile.h"

#include "tests/support/NamedRows.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::FileLock;

constexpr uid_t kNobody = 65534;
constexpr gid_t kWriters = 100; // stands for the package's group quorvel

// Runs `body` in a child as the user with the groups (the first one the
// primary); its result is the child's exit code.
int RunAs(uid_t uid, std::vector<gid_t> groups, const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const gid_t primary = groups.empty() ? static_cast<gid_t>(uid) : groups[0];
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(primary) != 0
            || setuid(uid) != 0)
            _exit(90);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct stat StatOf(const std::string &path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

struct LockFileCase
{
    const char *name;
    mode_t profileMode;
    int leftOverLockMode; // a lock file of ours from an earlier version; -1: none
    mode_t lockMode;
};
using named_rows::PrintTo;

class LockFileRightsTest : public ::testing::TestWithParam<LockFileCase>
{
};

TEST_P(LockFileRightsTest, LockFileGetsTheRightsOfTheProfilesWriters)
{
    const LockFileCase &c = GetParam();
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    TempDirectory::WriteFile(path, "[S]\r\nk=1\r\n");
    // The superuser can hand the profile to any group; anyone else uses
    // their own.
    const gid_t group = geteuid() == 0 ? kWriters : getegid();
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.profileMode), 0);
    const std::string lockPath = FileLock::LockPathFor(path);
    if (c.leftOverLockMode >= 0) {
        TempDirectory::WriteFile(lockPath, "");
        ASSERT_EQ(chmod(lockPath.c_str(), static_cast<mode_t>(c.leftOverLockMode)), 0);
    }

    {
        const FileLock lock(path);
        EXPECT_TRUE(lock.IsHeld());
    }
    const struct stat info = StatOf(lockPath);
    EXPECT_EQ(info.st_mode & 07777, c.lockMode);
    EXPECT_EQ(info.st_uid, StatOf(path).st_uid);
    if ((c.lockMode & S_IRWXG) != 0) {
        EXPECT_EQ(info.st_gid, group);
    }
}

const LockFileCase kLockFileCases[] = {
    {"OwnerWritesAlone", 0644, -1, 0600},
    {"OwnerWritesAloneNoneReads", 0600, -1, 0600},
    {"GroupWritesToo", 0664, -1, 0660},
    {"EveryoneWrites", 0666, -1, 0666},
    {"WideLockOfAnEarlierVersionIsNarrowed", 0644, 0644, 0600},
    {"LockOfAnEarlierVersionJoinsTheGroup", 0660, 0644, 0660},
};

INSTANTIATE_TEST_SUITE_P(Profiles, LockFileRightsTest, ::testing::ValuesIn(kLockFileCases),
                         named_rows::RowName());

// The installed layout: the directory is root's; the profile and its lock
// file belong to root and the writers' group, as the package sets them up.
class InstalledProfileLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs the superuser to act as other users";
        ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
        TempDirectory::WriteFile(m_path, "[Messages]\r\nAddNode=0\r\n");
        ASSERT_EQ(chown(m_path.c_str(), 0, kWriters), 0);
        ASSERT_EQ(chmod(m_path.c_str(), 0664), 0);
    }
    void LayDownLockFile(mode_t mode)
    {
        TempDirectory::WriteFile(m_lockPath, "");
        ASSERT_EQ(chown(m_lockPath.c_str(), 0, kWriters), 0);
        ASSERT_EQ(chmod(m_lockPath.c_str(), mode), 0);
    }

    TempDirectory m_dir;
    const std::string m_path = m_dir.File("quorvel.cfg");
    const std::string m_lockPath = FileLock::LockPathFor(m_path);
};

TEST_F(InstalledProfileLockTest, OnlyTheWritersGroupCanTakeTheLock)
{
    LayDownLockFile(0660);
    const auto takeLock = [this] { return FileLock(m_path).IsHeld() ? 0 : 1; };
    EXPECT_EQ(RunAs(kNobody, {kNobody}, takeLock), 1) << "a user outside the group took the lock";
    EXPECT_EQ(RunAs(kNobody, {kNobody},
                    [this] { return open(m_lockPath.c_str(), O_RDONLY) < 0 ? 0 : 1; }),
              0);
    EXPECT_EQ(RunAs(kNobody, {kNobody, kWriters}, takeLock), 0)
        << "a member of the group got no lock";
}

// An outsider holds a lock on what they can read; the writer is not held up
// by it, and waits for no lock that anybody could hold.
struct OutsiderCase
{
    const char *name;
    int lockFileMode; // -1: no lock file, and none can be made
    bool outsiderLocksLockFile;
    bool writerHoldsTheLock;
};

class OutsiderLockTest : public InstalledProfileLockTest,
                         public ::testing::WithParamInterface<OutsiderCase>
{
};

TEST_P(OutsiderLockTest, OutsidersLockDoesNotHoldUpTheWriter)
{
    const OutsiderCase &c = GetParam();
    if (c.lockFileMode >= 0)
        LayDownLockFile(static_cast<mode_t>(c.lockFileMode));

    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t outsider = fork();
    ASSERT_GE(outsider, 0);
    if (outsider == 0) {
        close(ready[0]);
        close(done[1]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(90);
        // Whatever this user can open, they lock.
        const int fd =
            open(c.outsiderLocksLockFile ? m_lockPath.c_str() : m_path.c_str(), O_RDONLY);
        const char got = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'l' : 'n';
        if (write(ready[1], &got, 1) != 1)
            _exit(91);
        char stop = 0;
        _exit(read(done[0], &stop, 1) >= 0 ? 0 : 92);
    }
    close(ready[1]);
    close(done[0]);
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);

    // A wait far longer than the test may take shows whether the writer
    // waited for the outsider's lock at all.
    const auto writer = [this] {
        const auto start = std::chrono::steady_clock::now();
        bool held = false;
        {
            const FileLock lock(m_path, std::chrono::seconds(60));
            held = lock.IsHeld();
        }
        const bool waited = std::chrono::steady_clock::now() - start > std::chrono::seconds(30);
        const bool written =
            platform::PrivateProfileWriteString("Messages", "AddNode", "1", m_path);
        return (waited ? 4 : 0) | (written ? 0 : 2) | (held ? 0 : 1);
    };
    const int result = RunAs(kNobody, {kNobody, kWriters}, writer);
    close(done[1]);
    int status = 0;
    ASSERT_EQ(waitpid(outsider, &status, 0), outsider);
    close(ready[0]);

    EXPECT_EQ(result & 4, 0) << "the writer waited for the outsider's lock";
    EXPECT_EQ(result & 2, 0) << "the write failed";
    EXPECT_EQ((result & 1) == 0, c.writerHoldsTheLock);
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[Messages]\r\nAddNode=1\r\n");
}

const OutsiderCase kOutsiderCases[] = {
    // The outsider can read the profile, but the lock lives elsewhere.
    {"ProfileLockedButLockFileIsTheWriters", 0660, false, true},
    // Without a lock file the profile, which everyone may read, is not locked.
    {"NoLockFileAndAProfileEveryoneReads", -1, false, false},
    // A lock file that everyone may read (an earlier installation's) is not
    // used either.
    {"LockFileEveryoneReads", 0664, true, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, OutsiderLockTest, ::testing::ValuesIn(kOutsiderCases),
                         named_rows::RowName());

} // namespace
