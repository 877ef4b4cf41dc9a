/*
 * Exercises the profile read and write functions on real files in a temporary directory that each
 * test gets for itself. The first fixture covers defaults, number parsing, buffer limits, file
 * modes and links, as whichever user runs the tests. The second builds on it for permission bits:
 * its tests prepare a file, hand it to an unprivileged user and run a check in a forked child. A
 * check returns its failures as text, since an expectation failing in the child would not count in
 * the parent. The text comes back through a pipe, and empty means that all went well.
 */
#include "platform/PrivateProfile.h"

#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::PrivateProfileReadInt;
using platform::PrivateProfileReadString;
using platform::PrivateProfileWriteString;

class PrivateProfileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.Path().empty()); }

    // Filling the buffer with '#' keeps a missing terminator from hiding behind zeros, and the
    // returned count must equal the length of the text without its terminator. `size` must be at
    // least 1: with 0 nothing is written, and the buffer would hold no terminated string.
    std::string Read(const std::string &path, const char *section, const char *key, const char *defaultValue,
                     std::uint32_t size = 256)
    {
        std::vector<char> buffer(size + 1, '#');
        const std::uint32_t count = PrivateProfileReadString(section, key, defaultValue, buffer.data(), size, path);
        EXPECT_EQ(std::string(buffer.data()).size(), count);
        return buffer.data();
    }

    // Must be declared before m_path, whose initializer asks it for a name. That name is not a
    // file yet; a test creates it when it needs one.
    TempDirectory m_dir;
    std::string m_path = m_dir.File("quorvel.cfg");
};

TEST_F(PrivateProfileTest, MissingFileGivesDefaults)
{
    EXPECT_EQ(Read(m_path, "FIX", "QueueName", "AlarmUserQueue1"), "AlarmUserQueue1");
    EXPECT_EQ(PrivateProfileReadInt("Messages", "UseMessagePriority", 1, m_path), 1);
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(PrivateProfileTest, DirectoryOrPipeGivesDefaultsWithoutBlocking)
{
    EXPECT_EQ(Read(m_dir.Path(), "S", "k", "d"), "d");
    const std::string fifo = m_dir.File("fifo.cfg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // reader that opened it in the plain way would hang the test.
    EXPECT_EQ(Read(fifo, "S", "k", "d"), "d");
    EXPECT_EQ(PrivateProfileReadInt("S", "k", 7, fifo), 7);
    EXPECT_FALSE(PrivateProfileWriteString("S", "k", "v", fifo));
}

TEST_F(PrivateProfileTest, WriteCreatesFileAndSection)
{
    ASSERT_TRUE(PrivateProfileWriteString("Messages", "UseMessagePriority", "0", m_path));
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[Messages]\r\nUseMessagePriority=0\r\n");
    EXPECT_EQ(PrivateProfileReadInt("Messages", "UseMessagePriority", 1, m_path), 0);
}

// The default stands in for a missing key and for an empty value. Text without digits is a value
// and gives 0, and quotes are taken off before the number is read.
TEST_F(PrivateProfileTest, IntegerReading)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nneg=-1\r\nempty=\r\ntext=abc\r\nquoted=\"12\"\r\n");
    EXPECT_EQ(PrivateProfileReadInt("S", "neg", 5, m_path), -1);
    EXPECT_EQ(PrivateProfileReadInt("S", "empty", 5, m_path), 5);
    EXPECT_EQ(PrivateProfileReadInt("S", "text", 5, m_path), 0);
    EXPECT_EQ(PrivateProfileReadInt("S", "quoted", 5, m_path), 12);
    EXPECT_EQ(PrivateProfileReadInt("S", "missing", 5, m_path), 5);
}

// The size includes the terminator: 4 leaves room for "abc", and 1 for the terminator alone. A
// default is cut by the same rule, so 5 gives "defa".
TEST_F(PrivateProfileTest, CopiesAtMostSizeLessOne)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nk=abcdef\r\n");
    EXPECT_EQ(Read(m_path, "S", "k", "", 4), "abc");
    EXPECT_EQ(Read(m_path, "S", "k", "", 1), "");
    EXPECT_EQ(Read(m_path, "S", "missing", "defaultvalue", 5), "defa");

    // With size 0 there is no room even for the terminator, so the byte must stay untouched.
    char untouched = 'x';
    EXPECT_EQ(PrivateProfileReadString("S", "k", "", &untouched, 0, m_path), 0u);
    EXPECT_EQ(untouched, 'x');
}

// A write that puts a new file in the place of the old one has to carry the mode over. The mask
// drops the file type bits from st_mode and leaves the permissions.
TEST_F(PrivateProfileTest, WriteKeepsTheFileMode)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nk=1\r\n");
    ASSERT_EQ(chmod(m_path.c_str(), 0640), 0);
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "2", m_path));
    struct stat info {};
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Renaming a new file onto the link's own path would turn the link into a regular file and leave
// the real profile with the old value.
TEST_F(PrivateProfileTest, WriteThroughSymbolicLinkKeepsTheLink)
{
    const std::string real = m_dir.File("real.cfg");
    TempDirectory::WriteFile(real, "[S]\r\nk=1\r\n");
    std::filesystem::create_symlink(real, m_path);
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "2", m_path));
    EXPECT_TRUE(std::filesystem::is_symlink(m_path));
    EXPECT_EQ(TempDirectory::ReadFile(real), "[S]\r\nk=2\r\n");
}

// The first write creates the profile and the second replaces it, so both ways are covered. The
// one entry counted is the profile itself.
TEST_F(PrivateProfileTest, WriteLeavesNoTemporaryFiles)
{
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "1", m_path));
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "2", m_path));
    // Beside the profile only the lock file that writers share stays.
    int entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(m_dir.Path())) {
        if (entry.path().filename() != ".quorvel.cfg.lock")
            ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A line break in the value would start a second line in the file, and an empty key could not be
// found again. The file uses bare LF line ends, so even a rewrite that merely normalized them
// would show.
TEST_F(PrivateProfileTest, RejectedWriteLeavesFileUnchanged)
{
    TempDirectory::WriteFile(m_path, "[S]\nk=1\n");
    EXPECT_FALSE(PrivateProfileWriteString("S", "k", "a\r\nb", m_path));
    EXPECT_FALSE(PrivateProfileWriteString("S", "", "v", m_path));
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[S]\nk=1\n");
}

TEST_F(PrivateProfileTest, MissingDirectoryFailsTheWrite)
{
    EXPECT_FALSE(PrivateProfileWriteString("S", "k", "v", m_dir.File("none/quorvel.cfg")));
}

// The superuser ignores file permissions, so the checks below run as an
// unprivileged user: in a child process that drops its privileges when the
// tests run as root.
constexpr uid_t kUnprivileged = 65534;

class PrivateProfilePermissionTest : public PrivateProfileTest
{
protected:
    void SetUp() override
    {
        PrivateProfileTest::SetUp();
        GiveAway(m_dir.Path());
    }

    // Does nothing for an ordinary user, who already owns the files that the test made.
    static void GiveAway(const std::string &path)
    {
        if (geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), kUnprivileged, kUnprivileged), 0);
        }
    }

    // The mode is set last, because one such as 0444 would keep an ordinary user from writing the
    // contents.
    void Prepare(const std::string &path, const std::string &contents, mode_t mode)
    {
        TempDirectory::WriteFile(path, contents);
        GiveAway(path);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    // Runs the check without privileges; returns what it found wrong.
    static std::string RunUnprivileged(const std::function<std::string()> &check)
    {
        if (geteuid() != 0)
            return check();
        int fds[2];
        if (pipe(fds) != 0)
            return "no pipe";
        const pid_t child = fork();
        if (child < 0)
            return "no fork";
        if (child == 0) {
            close(fds[0]);
            std::string failure;
            // The order matters: after setuid the process no longer has the right to change its
            // groups.
            if (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0)
                failure = "cannot drop privileges";
            else
                failure = check();
            if (!failure.empty() && write(fds[1], failure.data(), failure.size()) < 0)
                _exit(2);
            // Unlike a return or exit, _exit runs no exit handlers and flushes no stdio buffers
            // copied from the parent, so the child cannot repeat the test program's output.
            _exit(0);
        }
        // While the parent holds its own copy of the write end, read would never see the end of
        // the data.
        close(fds[1]);
        std::string failure;
        char buffer[256];
        ssize_t got;
        // The pipe is drained before waitpid. The other way round, a child blocked on a full pipe
        // and a parent waiting for its exit would hold each other up.
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
            failure.append(buffer, static_cast<std::size_t>(got));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that crashed may have sent nothing, and an empty text would pass for success.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failure += " (child did not end normally)";
        return failure;
    }

    static std::string ReadValue(const std::string &path, const char *section, const char *key,
                                 const char *defaultValue)
    {
        char buffer[64];
        PrivateProfileReadString(section, key, defaultValue, buffer, sizeof buffer, path);
        return buffer;
    }
};

// Mode 0200 lets the owner write but not read. A writer that took the unreadable file for an empty
// one could open it and would lose the key `other`.
TEST_F(PrivateProfilePermissionTest, UnreadableFileGivesDefaultsAndIsNotOverwritten)
{
    Prepare(m_path, "[S]\r\nk=1\r\nother=keep\r\n", 0200);
    const std::string path = m_path;
    EXPECT_EQ(RunUnprivileged([path] {
                  std::string failures;
                  if (ReadValue(path, "S", "k", "d") != "d")
                      failures += "read gave no default; ";
                  if (PrivateProfileReadInt("S", "k", 7, path) != 7)
                      failures += "integer read gave no default; ";
                  if (PrivateProfileWriteString("S", "k", "2", path))
                      failures += "write over an unreadable file succeeded; ";
                  return failures;
              }),
              "");
    // Gives reading back, so that an ordinary user running the tests can compare the contents too.
    ASSERT_EQ(chmod(m_path.c_str(), 0600), 0);
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[S]\r\nk=1\r\nother=keep\r\n");
}

// The directory belongs to the writer, so replacing the file by a rename would be permitted. The
// refusal has to come from the mode of the file itself.
TEST_F(PrivateProfilePermissionTest, ReadOnlyFileIsNotReplaced)
{
    Prepare(m_path, "[S]\r\nk=1\r\n", 0444);
    const std::string path = m_path;
    EXPECT_EQ(RunUnprivileged([path] {
                  std::string failures;
                  if (ReadValue(path, "S", "k", "d") != "1")
                      failures += "read-only file not read; ";
                  if (PrivateProfileWriteString("S", "k", "2", path))
                      failures += "write to a read-only file succeeded; ";
                  return failures;
              }),
              "");
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[S]\r\nk=1\r\n");
}

// Mode 0500 on the directory rules out a temporary file, leaving only a write into the existing
// one. Going from 1000 to 2 shortens the text by three bytes, so a rewrite that did not cut the
// file would leave the old tail behind.
TEST_F(PrivateProfilePermissionTest, LockedDirectoryRewritesTheFileInPlace)
{
    Prepare(m_path, "[S]\r\nk=1000\r\nother=keep\r\n", 0644);
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0500), 0);
    const std::string path = m_path;
    const std::string newPath = m_dir.File("new.cfg");
    EXPECT_EQ(RunUnprivileged([path, newPath] {
                  std::string failures;
                  if (!PrivateProfileWriteString("S", "k", "2", path))
                      failures += "in-place write failed; ";
                  // A new file cannot be made there at all.
                  if (PrivateProfileWriteString("S", "k", "2", newPath))
                      failures += "new file in a locked directory; ";
                  return failures;
              }),
              "");
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[S]\r\nk=2\r\nother=keep\r\n");
    // Entries can be removed only from a directory that its owner may write, so the right returns
    // before the fixture is torn down.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0700), 0);
}

} // namespace
