#include "platform/DurableFile.h"

#include "WholeWrite.h"
#include "platform/PathParts.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::WriteAll;

std::string DirectoryOf(const std::string &path)
{
    const PathParts parts = SplitPath(path);
    return parts.directory.empty() ? std::string(".") : parts.directory;
}

// A rename lasts a power cut only once the directory itself is on the disk.
void FlushDirectory(const std::string &path)
{
    const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool Exists(const std::string &path)
{
    struct stat info
    {
    };
    // lstat looks at the name itself, so a dangling symbolic link counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

std::atomic<unsigned> g_nTempCounter{0};

std::string DescribeNotOurs(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return "a symbolic link";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISFIFO(info.st_mode))
        return "a named pipe";
    if (!S_ISREG(info.st_mode))
        return "no regular file";
    if (info.st_uid != ::geteuid())
        return "owned by user " + std::to_string(info.st_uid);
    if (info.st_nlink != 1)
        return "a file of " + std::to_string(info.st_nlink) + " names (hard links)";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "writable by other users";
    return {};
}

// The open file, when it is ours; closed otherwise.
bool KeepIfOurs(int &fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && DescribeNotOurs(info).empty())
        return true;
    ::close(fd);
    fd = -1;
    return false;
}

// Back to blocking writes once the file is known to be a regular one.
void ClearNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace

DurableAppendFile::~DurableAppendFile()
{
    Close();
}

bool DurableAppendFile::Open(const std::string &path)
{
    Close();
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0 || !KeepIfOurs(fd))
        return false;
    ClearNonBlocking(fd);
    m_nHandle = fd;
    FlushDirectory(path);
    return true;
}

bool DurableAppendFile::Append(std::string_view bytes, bool flush)
{
    if (!IsOpen())
        return false;
    const int fd = static_cast<int>(m_nHandle);
    if (!WriteAll(fd, bytes))
        return false;
    // Without flush, true means only that the bytes were handed to the system.
    return !flush || ::fdatasync(fd) == 0;
}

void DurableAppendFile::Close()
{
    if (!IsOpen())
        return;
    ::close(static_cast<int>(m_nHandle));
    m_nHandle = kClosed;
}

DurableReadStatus ReadDurableFile(const std::string &path, std::string &contents, std::size_t limit)
{
    contents.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return DurableReadStatus::Missing;
        if (errno == ELOOP)
            return DurableReadStatus::NotOurs;
        return errno == EACCES || errno == EPERM ? DurableReadStatus::Denied
                                                 : DurableReadStatus::Failed;
    }
    if (!KeepIfOurs(fd))
        return DurableReadStatus::NotOurs;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || static_cast<unsigned long long>(info.st_size) > limit) {
        ::close(fd);
        return DurableReadStatus::Failed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || contents.size() + static_cast<std::size_t>(got) > limit) {
            ::close(fd);
            return DurableReadStatus::Failed;
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return DurableReadStatus::Ok;
}

bool ReplaceFileDurably(const std::string &path, std::string_view bytes)
{
    // Beside the target, because rename cannot cross file systems. Process 812 replacing a.dat
    // uses a.dat.new812.0 first, then a.dat.new812.1.
    const std::string temp =
        path + ".new" + std::to_string(::getpid()) + "." + std::to_string(g_nTempCounter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Synced before the rename, so that a power cut cannot leave the target's name on half-written
    // data.
    const bool written = WriteAll(fd, bytes) && ::fdatasync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    FlushDirectory(path);
    return true;
}

bool EnsureDirectory(const std::string &path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // EEXIST is no failure: another process may have made the entry since the first stat, and the
    // last one tells whether it is a directory.
    if (::mkdir(path.c_str(), 01777) != 0 && errno != EEXIST)
        return false;
    FlushDirectory(path);
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WhyFileNotOurs(const std::string &path)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    return DescribeNotOurs(info);
}

bool DurablePathExists(const std::string &path)
{
    return Exists(path);
}

bool RemoveDurableFile(const std::string &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    FlushDirectory(path);
    return true;
}

bool MoveFileAside(const std::string &path, std::string &newPath)
{
    for (int number = 1; number < 1000; ++number) {
        // a.dat becomes a.dat.damaged or, if that is taken, a.dat.damaged.2, and so on up to .999.
        newPath = path + ".damaged" + (number == 1 ? std::string() : "." + std::to_string(number));
        if (Exists(newPath))
            continue;
        if (::rename(path.c_str(), newPath.c_str()) != 0)
            return false;
        FlushDirectory(path);
        return true;
    }
    return false;
}

} // namespace platform
