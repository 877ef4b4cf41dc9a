#include "platform/PrivateProfile.h"

#include "tests/platform/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::PrivateProfileReadInt;
using platform::PrivateProfileReadString;
using platform::PrivateProfileWriteString;

class PrivateProfileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.Path().empty()); }

    std::string Read(const std::string &path, const char *section, const char *key, const char *defaultValue,
                     std::uint32_t size = 256)
    {
        std::vector<char> buffer(size + 1, '#');
        const std::uint32_t count = PrivateProfileReadString(section, key, defaultValue, buffer.data(), size, path);
        EXPECT_EQ(std::string(buffer.data()).size(), count);
        return buffer.data();
    }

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

TEST_F(PrivateProfileTest, IntegerReading)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nneg=-1\r\nempty=\r\ntext=abc\r\nquoted=\"12\"\r\n");
    EXPECT_EQ(PrivateProfileReadInt("S", "neg", 5, m_path), -1);
    EXPECT_EQ(PrivateProfileReadInt("S", "empty", 5, m_path), 5);
    EXPECT_EQ(PrivateProfileReadInt("S", "text", 5, m_path), 0);
    EXPECT_EQ(PrivateProfileReadInt("S", "quoted", 5, m_path), 12);
    EXPECT_EQ(PrivateProfileReadInt("S", "missing", 5, m_path), 5);
}

TEST_F(PrivateProfileTest, CopiesAtMostSizeLessOne)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nk=abcdef\r\n");
    EXPECT_EQ(Read(m_path, "S", "k", "", 4), "abc");
    EXPECT_EQ(Read(m_path, "S", "k", "", 1), "");
    EXPECT_EQ(Read(m_path, "S", "missing", "defaultvalue", 5), "defa");

    char untouched = 'x';
    EXPECT_EQ(PrivateProfileReadString("S", "k", "", &untouched, 0, m_path), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(PrivateProfileTest, WriteKeepsTheFileMode)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nk=1\r\n");
    ASSERT_EQ(chmod(m_path.c_str(), 0640), 0);
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "2", m_path));
    struct stat info {};
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(PrivateProfileTest, WriteThroughSymbolicLinkKeepsTheLink)
{
    const std::string real = m_dir.File("real.cfg");
    TempDirectory::WriteFile(real, "[S]\r\nk=1\r\n");
    std::filesystem::create_symlink(real, m_path);
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "2", m_path));
    EXPECT_TRUE(std::filesystem::is_symlink(m_path));
    EXPECT_EQ(TempDirectory::ReadFile(real), "[S]\r\nk=2\r\n");
}

TEST_F(PrivateProfileTest, WriteLeavesNoTemporaryFiles)
{
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "1", m_path));
    ASSERT_TRUE(PrivateProfileWriteString("S", "k", "2", m_path));
    int entries = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(m_dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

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

// Permission checks do not apply to the superuser.
class PrivateProfilePermissionTest : public PrivateProfileTest
{
protected:
    void SetUp() override
    {
        PrivateProfileTest::SetUp();
        if (geteuid() == 0)
            GTEST_SKIP() << "permissions are not enforced for root";
    }
};

TEST_F(PrivateProfilePermissionTest, UnreadableFileGivesDefaultsAndIsNotOverwritten)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nk=1\r\nother=keep\r\n");
    ASSERT_EQ(chmod(m_path.c_str(), 0200), 0);
    EXPECT_EQ(Read(m_path, "S", "k", "d"), "d");
    EXPECT_FALSE(PrivateProfileWriteString("S", "k", "2", m_path));
    ASSERT_EQ(chmod(m_path.c_str(), 0600), 0);
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[S]\r\nk=1\r\nother=keep\r\n");
}

TEST_F(PrivateProfilePermissionTest, ReadOnlyFileIsNotReplaced)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nk=1\r\n");
    ASSERT_EQ(chmod(m_path.c_str(), 0444), 0);
    EXPECT_FALSE(PrivateProfileWriteString("S", "k", "2", m_path));
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[S]\r\nk=1\r\n");
}

TEST_F(PrivateProfilePermissionTest, LockedDirectoryRewritesTheFileInPlace)
{
    TempDirectory::WriteFile(m_path, "[S]\r\nk=1000\r\nother=keep\r\n");
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0500), 0);
    EXPECT_TRUE(PrivateProfileWriteString("S", "k", "2", m_path));
    EXPECT_EQ(TempDirectory::ReadFile(m_path), "[S]\r\nk=2\r\nother=keep\r\n");
    // A new file cannot be made there at all.
    EXPECT_FALSE(PrivateProfileWriteString("S", "k", "2", m_dir.File("new.cfg")));
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0700), 0);
}

} // namespace
