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
    return ::lstat(path.c_str(), &info) == 0;
}

std::atomic<unsigned> g_nTempCounter{0};

} // namespace

DurableAppendFile::~DurableAppendFile()
{
    Close();
}

bool DurableAppendFile::Open(const std::string &path)
{
    Close();
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT                  ? DurableReadStatus::Missing
            : errno == EACCES || errno == EPERM ? DurableReadStatus::Denied
                                                : DurableReadStatus::Failed;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<unsigned long long>(info.st_size) > limit) {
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
    const std::string temp =
        path + ".new" + std::to_string(::getpid()) + "." + std::to_string(g_nTempCounter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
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
    if (::mkdir(path.c_str(), 01777) != 0 && errno != EEXIST)
        return false;
    FlushDirectory(path);
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MoveFileAside(const std::string &path, std::string &newPath)
{
    for (int number = 1; number < 1000; ++number) {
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
