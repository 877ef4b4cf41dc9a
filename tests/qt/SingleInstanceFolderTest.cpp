// The folder of the one-copy lock: without XDG_RUNTIME_DIR it is
// /tmp/runtime-USER, a name another user can create first. A folder that is
// not the user's own never holds the lock; one of the user's own that others
// may enter is made the user's alone.
#include "gui/qt/SingleInstance.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SingleInstanceFolder, AFolderOfAnotherUserIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder of another user";
    QTemporaryDir base;
    const QString runtime = base.filePath(QStringLiteral("runtime-victim"));
    ASSERT_EQ(::mkdir(runtime.toLocal8Bit().constData(), 0777), 0);
    ::chmod(runtime.toLocal8Bit().constData(), 0777);
    // Another user made it first, open to everyone.
    ASSERT_EQ(::chown(runtime.toLocal8Bit().constData(), 4242, 4242), 0);
    CSingleInstance instance(runtime);
    EXPECT_EQ(instance.ClaimInstance(), CSingleInstance::Claim::Unguarded);
    EXPECT_FALSE(QFile::exists(instance.LockPath()));
    EXPECT_FALSE(QFile::exists(instance.SocketPath()));
}

TEST(SingleInstanceFolder, AFolderOfTheUsersOwnIsMadeHisAlone)
{
    QTemporaryDir base;
    const QString runtime = base.filePath(QStringLiteral("runtime-me"));
    ASSERT_EQ(::mkdir(runtime.toLocal8Bit().constData(), 0755), 0);
    CSingleInstance instance(runtime);
    EXPECT_EQ(instance.ClaimInstance(), CSingleInstance::Claim::First);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(runtime.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(SingleInstanceFolder, ALinkInPlaceOfTheFolderIsNotTrusted)
{
    QTemporaryDir base;
    const QString target = base.filePath(QStringLiteral("elsewhere"));
    const QString runtime = base.filePath(QStringLiteral("runtime-link"));
    ASSERT_EQ(::mkdir(target.toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), runtime.toLocal8Bit().constData()), 0);
    CSingleInstance instance(runtime);
    EXPECT_EQ(instance.ClaimInstance(), CSingleInstance::Claim::Unguarded);
    EXPECT_TRUE(QDir(target).isEmpty());
}

} // namespace
