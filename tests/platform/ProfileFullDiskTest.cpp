// A profile rewritten in place (its directory allows no new file, as in the
// installed package) on a file system that is full: the write fails, and the
// old profile is still there whole. The file system is a real tmpfs of 16 KiB,
// mounted in a mount namespace of a child process; without the right to
// mount one the tests skip.
#include "platform/PrivateProfile.h"

#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotMount = 77;

struct Outcome
{
    bool skipped = false;
    std::string reason;
    bool written = false;
    std::string contents = {};
};

// Fills the file system until not one more byte fits.
bool FillUp(const std::string &path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) { }
    while (write(fd, "f", 1) > 0) { }
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
}

bool SendAll(int fd, const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// In a child: mounts a small tmpfs over `dir`, lays down the profile owned by
// a user who may write it but not the directory, fills the disk, and as that
// user sets the key. Reports whether the write succeeded and the profile's
// bytes afterwards.
Outcome WriteOnFullDisk(const std::string &dir, const std::string &profile, const std::string &key,
                        const std::string &value)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {true, "no pipe"};
    const pid_t child = fork();
    if (child < 0)
        return {true, "no fork"};
    if (child == 0) {
        close(fds[0]);
        if (unshare(CLONE_NEWNS) != 0
            || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0)
            _exit(kCannotMount);
        const std::string path = dir + "/quorvel.cfg";
        TempDirectory::WriteFile(path, profile);
        if (chown(path.c_str(), kNobody, kNobody) != 0 || chmod(path.c_str(), 0600) != 0
            || !FillUp(dir + "/filler"))
            _exit(3);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(4);
        const bool written = platform::PrivateProfileWriteString("Messages", key, value, path);
        const std::string after = TempDirectory::ReadFile(path);
        _exit(SendAll(fds[1], std::string(1, written ? '1' : '0') + after) ? 0 : 5);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount)
        return {true, "cannot mount a tmpfs here (needs the superuser and a mount namespace)"};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
        return {false, "child failed with status " + std::to_string(status)};
    return {false, "", report[0] == '1', report.substr(1)};
}

// About 3 KiB: the profile takes one page of the tmpfs, and a longer text
// needs a second one.
std::string Profile()
{
    std::string text = "[FIX]\r\nQueueName=AlarmUserQueue1\r\n[Messages]\r\n";
    for (int index = 0; index < 60; ++index)
        text += "Key" + std::to_string(index) + "=" + std::string(40, 'v') + "\r\n";
    return text + "[Signing]\r\nSignNorvToFix=1\r\n";
}

class ProfileFullDiskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs the superuser to mount a small file system";
        // The mount point: searchable for the writer, writable by root only.
        ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    }
    TempDirectory m_dir{"quorvel-fulldisk"};
};

TEST_F(ProfileFullDiskTest, TextThatDoesNotFitLeavesTheOldProfileWhole)
{
    const std::string old = Profile();
    ASSERT_LT(old.size(), 4096u);
    const Outcome outcome = WriteOnFullDisk(m_dir.Path(), old, "TxtHi", std::string(3000, 'h'));
    if (outcome.skipped)
        GTEST_SKIP() << outcome.reason;
    ASSERT_TRUE(outcome.reason.empty()) << outcome.reason;
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.contents, old);
}

TEST_F(ProfileFullDiskTest, TextThatFitsInTheProfilesRoomIsStored)
{
    const std::string old = Profile();
    const Outcome outcome = WriteOnFullDisk(m_dir.Path(), old, "AddNode", "1");
    if (outcome.skipped)
        GTEST_SKIP() << outcome.reason;
    ASSERT_TRUE(outcome.reason.empty()) << outcome.reason;
    EXPECT_TRUE(outcome.written);
    const std::size_t signing = old.find("[Signing]");
    EXPECT_EQ(outcome.contents, old.substr(0, signing) + "AddNode=1\r\n" + old.substr(signing));
}

} // namespace
