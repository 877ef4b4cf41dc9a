// A profile shared by two processes (two copies of the program for two users
// of one installation): concurrent writes lose nothing, and a replaced file
// keeps its owner and group.
#include "platform/FileLock.h"
#include "platform/PrivateProfile.h"

#include "tests/support/NamedRows.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <grp.h>
#include <thread>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::PrivateProfileReadString;
using platform::PrivateProfileWriteString;

constexpr int kWritesPerProcess = 200;

std::string Key(int writer, int index)
{
    return "W" + std::to_string(writer) + "_" + std::to_string(index);
}

// Starts a process that waits for the start signal on `start`, then runs the
// writes; its exit code is 0 when every write reported success.
pid_t StartWriter(const std::string &path, int writer, int start)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    char go = 0;
    if (read(start, &go, 1) != 1)
        _exit(3);
    for (int index = 0; index < kWritesPerProcess; ++index) {
        if (!PrivateProfileWriteString(index % 2 == 0 ? "Messages" : "Signing", Key(writer, index),
                                       std::to_string(index), path))
            _exit(2);
    }
    _exit(0);
}

std::string ReadValue(const std::string &path, const std::string &section, const std::string &key)
{
    char buffer[64];
    PrivateProfileReadString(section, key, "<missing>", buffer, sizeof buffer, path);
    return buffer;
}

TEST(ProfileSharingTest, TwoProcessesWritingAtOnceLoseNothing)
{
    TempDirectory dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("quorvel.cfg");
    TempDirectory::WriteFile(path, "[FIX]\r\nQueueName=AlarmUserQueue1\r\n");

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t first = StartWriter(path, 1, fds[0]);
    const pid_t second = StartWriter(path, 2, fds[0]);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    close(fds[0]);
    ASSERT_EQ(write(fds[1], "gg", 2), 2);
    close(fds[1]);

    for (const pid_t child : {first, second}) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write reported a failure";
    }
    for (int writer = 1; writer <= 2; ++writer) {
        for (int index = 0; index < kWritesPerProcess; ++index)
            EXPECT_EQ(ReadValue(path, index % 2 == 0 ? "Messages" : "Signing", Key(writer, index)),
                      std::to_string(index))
                << Key(writer, index);
    }
    EXPECT_EQ(ReadValue(path, "FIX", "QueueName"), "AlarmUserQueue1");
}

TEST(ProfileSharingTest, WriteWaitsForTheLockHolder)
{
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "1", path));
    const std::string lockPath = platform::FileLock::LockPathFor(path);
    EXPECT_EQ(lockPath, dir.File(".quorvel.cfg.lock"));

    // Another process holds the lock for a moment, as a writer does.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const platform::FileLock lock(path);
        if (!lock.IsHeld() || write(fds[1], "h", 1) != 1)
            _exit(2);
        usleep(300 * 1000);
        // Written under the lock: the other writer must read it before it writes.
        _exit(PrivateProfileWriteString("S", "fromHolder", "yes", path) ? 0 : 3);
    }
    char held = 0;
    ASSERT_EQ(read(fds[0], &held, 1), 1);
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "2", path));
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadValue(path, "S", "k"), "2");
    EXPECT_EQ(ReadValue(path, "S", "fromHolder"), "yes");
}

// A lock held far longer than any write takes is held by a copy that hangs:
// a write goes on without it after the wait. One that must not wait at all
// writes nothing and says the lock is taken.
TEST(ProfileSharingTest, LockHeldForeverDoesNotStallTheWrite)
{
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "1", path));
    const int fd = open(platform::FileLock::LockPathFor(path).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);  // a separate open file: conflicts like another process

    EXPECT_EQ(platform::PrivateProfileTryWriteStrings({{"S", "k", "3"}}, path),
              platform::ProfileWrite::LockBusy);
    EXPECT_EQ(ReadValue(path, "S", "k"), "1");
    EXPECT_TRUE(platform::PrivateProfileWriteStrings({{"S", "k", "2"}}, path,
                                                     std::chrono::milliseconds(200)));
    EXPECT_EQ(ReadValue(path, "S", "k"), "2");
    close(fd);
    // The write that gave up waiting left its waiter to take the lock once
    // it is free and let it go again: for that moment a write that must not
    // wait still finds it taken.
    platform::ProfileWrite result = platform::ProfileWrite::LockBusy;
    for (int tries = 0; tries < 500 && result == platform::ProfileWrite::LockBusy; ++tries) {
        result = platform::PrivateProfileTryWriteStrings({{"S", "k", "4"}}, path);
        if (result == platform::ProfileWrite::LockBusy)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, platform::ProfileWrite::Stored);
    EXPECT_EQ(ReadValue(path, "S", "k"), "4");
}

// Owner and group need a second user: run as root, the writer drops to
// `writerUid` with the given groups in a child process.
struct OwnershipCase
{
    const char *name;
    uid_t fileUid;
    gid_t fileGid;
    int writerUid;  // -1: the superuser writes
    std::vector<gid_t> writerGroups;
    bool replaced;  // a new file renamed over the old one (else rewritten in place)
};

void PrintTo(const OwnershipCase &c, std::ostream *out) { *out << c.name; }

class ProfileOwnershipTest : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(ProfileOwnershipTest, ReplacedFileKeepsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to set up files of other users";
    const OwnershipCase &c = GetParam();
    TempDirectory dir;
    const std::string path = dir.File("quorvel.cfg");
    TempDirectory::WriteFile(path, "[S]\r\nk=1\r\n");
    ASSERT_EQ(chown(path.c_str(), c.fileUid, c.fileGid), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (c.writerUid >= 0) {
            const gid_t primary = c.writerGroups.empty() ? static_cast<gid_t>(c.writerUid) : c.writerGroups[0];
            if (setgroups(c.writerGroups.size(), c.writerGroups.data()) != 0 || setgid(primary) != 0
                || setuid(static_cast<uid_t>(c.writerUid)) != 0)
                _exit(3);
        }
        _exit(PrivateProfileWriteString("S", "k", "2", path) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.fileUid);
    EXPECT_EQ(after.st_gid, c.fileGid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
    EXPECT_EQ(ReadValue(path, "S", "k"), "2");
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kShared = 100;

// clang-format off
const OwnershipCase kOwnershipCases[] = {
    {"SuperuserKeepsAnotherUsersFile", kNobody, kShared, -1, {}, true},
    {"OwnerKeepsAGroupOfTheirOwn", kNobody, kShared, static_cast<int>(kNobody), {kNobody, kShared}, true},
    {"OtherUserRewritesInPlace", 0, 0, static_cast<int>(kNobody), {kNobody}, false},
    {"GroupTheWriterIsNotInRewritesInPlace", kNobody, kShared, static_cast<int>(kNobody), {kNobody}, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Owners, ProfileOwnershipTest, ::testing::ValuesIn(kOwnershipCases),
                         named_rows::RowName());

} // namespace
