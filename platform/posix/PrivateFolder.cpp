#include "platform/PrivateFolder.h"

#include "platform/PathParts.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string HomeDirectory()
{
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0
        && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string DescribeNotOurs(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return "a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return "not a folder";
    if (info.st_uid != ::geteuid())
        return "owned by user " + std::to_string(info.st_uid);
    return {};
}

// Parents made here get the user's rights alone, as the state folder asks.
bool MakeParents(const std::string &path)
{
    const PathParts parts = SplitPath(path);
    if (parts.directory.empty() || parts.directory == "/")
        return true;
    struct stat info
    {
    };
    if (::stat(parts.directory.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (!MakeParents(parts.directory))
        return false;
    return ::mkdir(parts.directory.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

PrivateLock::PrivateLock(const std::string &path)
{
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_nHandle = fd;
}

PrivateLock::~PrivateLock()
{
    // Closing the descriptor lets go of the lock.
    if (IsHeld())
        ::close(static_cast<int>(m_nHandle));
}

std::string UserStateDirectory()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return state;
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/.local/state";
}

std::string CurrentUserId()
{
    return std::to_string(::geteuid());
}

std::string WhyDirectoryNotOurs(const std::string &path)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0)
        return "missing";
    std::string why = DescribeNotOurs(info);
    if (why.empty() && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        why = "open to other users";
    return why;
}

std::string EnsurePrivateDirectory(const std::string &path)
{
    if (!MakeParents(path))
        return "its parent folder cannot be made";
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "it cannot be made";
    // Looked at through the folder itself, so that what is checked is what
    // gets its rights.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? WhyDirectoryNotOurs(path)
                                                  : std::string("it cannot be opened");
    struct stat info
    {
    };
    std::string why = ::fstat(fd, &info) == 0 ? DescribeNotOurs(info) : "it cannot be opened";
    // Our own folder, made by hand or by an older version with wider rights.
    if (why.empty() && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, 0700) != 0)
        why = "open to other users";
    ::close(fd);
    return why;
}

} // namespace platform
