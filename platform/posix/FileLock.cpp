#include "platform/FileLock.h"

#include "platform/PathParts.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string FollowLink(const std::string &path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr)
            return resolved;
    }
    return path;
}

bool IsInGroup(uid_t uid, gid_t gid)
{
    if (uid == geteuid()) {
        if (getegid() == gid)
            return true;
        const int count = getgroups(0, nullptr);
        std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count > 0 && getgroups(count, groups.data()) == count) {
            for (const gid_t group : groups) {
                if (group == gid)
                    return true;
            }
        }
        return false;
    }
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (entry.pw_gid == gid)
        return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
            return false;
    }
    for (int index = 0; index < count; ++index) {
        if (groups[static_cast<std::size_t>(index)] == gid)
            return true;
    }
    return false;
}

// Whether the user may change the file. Its owner may always give himself
// the right to.
bool MayWrite(uid_t uid, const struct stat &file)
{
    if (uid == 0 || uid == file.st_uid || (file.st_mode & S_IWOTH) != 0)
        return true;
    return (file.st_mode & S_IWGRP) != 0 && IsInGroup(uid, file.st_gid);
}

// Whether everyone who may open the lock file (and so hold the lock) may
// change the file as well: a lock that anyone else could take would let
// them hold up every writer.
bool OnlyWritersMayOpen(const struct stat &lock, const struct stat &file)
{
    const bool everyoneWrites = (file.st_mode & S_IWOTH) != 0;
    if ((lock.st_mode & (S_IROTH | S_IWOTH)) != 0 && !everyoneWrites)
        return false;
    const bool groupWrites = (file.st_mode & S_IWGRP) != 0 && lock.st_gid == file.st_gid;
    if ((lock.st_mode & (S_IRGRP | S_IWGRP)) != 0 && !everyoneWrites && !groupWrites)
        return false;
    return MayWrite(lock.st_uid, file);
}

// The rights of the file's writers: its owner, its group where the group may
// write it, everyone where everyone may.
void GiveWritersRights(int fd, const struct stat &file)
{
    mode_t mode = S_IRUSR | S_IWUSR;
    if ((file.st_mode & S_IWGRP) != 0)
        mode |= S_IRGRP | S_IWGRP;
    if ((file.st_mode & S_IWOTH) != 0)
        mode |= S_IROTH | S_IWOTH;
    // The superuser hands the lock file to the file's owner; anyone else
    // gives it the file's group if they are in it.
    const uid_t owner = geteuid() == 0 ? file.st_uid : static_cast<uid_t>(-1);
    if (::fchown(fd, owner, file.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_IRGRP | S_IWGRP);
    ::fchmod(fd, mode);
}

int OpenLockFile(const std::string &lockPath, const struct stat &file)
{
    // Created without rights for others; the rights of the file's writers
    // follow below.
    int fd =
        ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0 && errno != ENOENT)
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Ours, new or left by an earlier version with wider rights.
    if (info.st_uid == geteuid()) {
        GiveWritersRights(fd, file);
        if (fstat(fd, &info) != 0) {
            ::close(fd);
            return -1;
        }
    }
    if (!OnlyWritersMayOpen(info, file)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The file itself, where no lock file can be had: only if nobody but its
// writers may open it.
int OpenFileItself(const std::string &path, const struct stat &file)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_ino != file.st_ino
        || !OnlyWritersMayOpen(info, file)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for the lock in a thread of its own, blocked in the system, so that a
// released lock goes to a waiter at once: polling would let a writer that
// writes again and again take it back first, and the waiter starve. When the
// wait runs out, the thread is left to take the lock whenever it comes free
// and let it go again.
bool WaitForLock(int fd, std::chrono::milliseconds wait)
{
    struct Waiting
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool bFinished = false;
        bool bHeld = false;
    };
    // Its own descriptor of the same open file: the lock is the open file's,
    // and stays when the thread closes it.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    const auto waiting = std::make_shared<Waiting>();
    try {
        std::thread([waiting, own] {
            int result = 0;
            do
                result = ::flock(own, LOCK_EX);
            while (result != 0 && errno == EINTR);
            ::close(own);
            const std::lock_guard guard(waiting->mutex);
            waiting->bFinished = true;
            waiting->bHeld = result == 0;
            waiting->finished.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        ::close(own);
        return false;
    }
    std::unique_lock guard(waiting->mutex);
    waiting->finished.wait_for(guard, wait, [&waiting] { return waiting->bFinished; });
    return waiting->bHeld;
}

} // namespace

std::string FileLock::LockPathFor(const std::string &path)
{
    const PathParts parts = SplitPath(FollowLink(path));
    return (parts.directory.empty() ? std::string() : parts.directory + "/") + "." + parts.name + ".lock";
}

FileLock::FileLock(const std::string &path, std::chrono::milliseconds wait)
{
    const std::string target = FollowLink(path);
    struct stat file {};
    const bool exists = ::stat(target.c_str(), &file) == 0;
    if (!exists) {
        // The first write creates the file as ours alone.
        file.st_uid = geteuid();
        file.st_gid = getegid();
        file.st_mode = S_IFREG | S_IRUSR | S_IWUSR;
    }
    m_fd = OpenLockFile(LockPathFor(path), file);
    if (m_fd < 0 && exists)
        m_fd = OpenFileItself(target, file);
    // Without a lock that only writers can hold, the write goes on unlocked
    // rather than wait for a lock that anybody could hold.
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        m_bHeld = true;
    else if (errno == EWOULDBLOCK && wait.count() > 0)
        m_bHeld = WaitForLock(m_fd, wait);
}

FileLock::~FileLock()
{
    // Closing the descriptor releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
