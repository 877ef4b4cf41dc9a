#include "platform/FileContents.h"

#include "WholeWrite.h"
#include "platform/InPlaceRewrite.h"
#include "platform/PathParts.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::WriteAll;

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Don't retry close on EINTR: the descriptor is gone either way.
    bool Close()
    {
        if (m_fd < 0)
            return true;
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0;
    }

private:
    int m_fd;
};

// Where the rename must happen: through a symbolic link to the file it names.
std::string ResolveTarget(const std::string &path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr)
            return resolved;
    }
    return path;
}

std::atomic<unsigned> g_nTempCounter{0};

// A new, empty file beside the target; its mode follows the umask.
int CreateTempFile(const std::string &target, std::string &tempPath)
{
    const PathParts parts = SplitPath(target);
    const std::string prefix =
        (parts.directory.empty() ? std::string() : parts.directory + "/") + "." + parts.name + ".tmp";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = prefix + std::to_string(getpid()) + "." + std::to_string(g_nTempCounter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The old contents are kept in memory while the file is rewritten in place.
constexpr std::size_t kLargestRestorable = std::size_t{64} << 20;

ReadStatus ReadOpenFile(int fd, std::string &contents, std::size_t limit)
{
    contents.clear();
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return ReadStatus::Failed;
    if (static_cast<unsigned long long>(info.st_size) > limit)
        return ReadStatus::Failed;
    contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            contents.clear();
            return ReadStatus::Failed;
        }
        if (got == 0)
            break;
        // The file may grow while we read it.
        if (contents.size() + static_cast<std::size_t>(got) > limit) {
            contents.clear();
            return ReadStatus::Failed;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return ReadStatus::Ok;
}

class PosixRewritableFile : public IRewritableFile
{
public:
    explicit PosixRewritableFile(int fd) : m_fd(fd) { }

    Room Reserve(std::size_t size) override
    {
        // The size the readers see stays as it is until the write.
        if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
            return Room::Reserved;
        return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? Room::NoRoom
                                                                    : Room::Unsupported;
    }
    bool WriteFromStart(std::string_view bytes) override
    {
        off_t offset = 0;
        while (!bytes.empty()) {
            const ssize_t written = ::pwrite(m_fd, bytes.data(), bytes.size(), offset);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
            offset += written;
        }
        return true;
    }
    bool Truncate(std::size_t size) override
    {
        return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
    }
    bool Flush() override { return ::fdatasync(m_fd) == 0; }

private:
    int m_fd;
};

bool RewriteInPlace(const std::string &target, std::string_view contents)
{
    FileDescriptor file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
        return false;
    // What the file holds now, to be put back if the new contents do not fit.
    // A file that cannot be read back is not rewritten: it could not be
    // restored.
    std::string old;
    if (ReadOpenFile(file.Get(), old, kLargestRestorable) != ReadStatus::Ok)
        return false;
    PosixRewritableFile rewritable(file.Get());
    return RewriteKeepingOld(rewritable, old, contents) && file.Close();
}

// Gives the new file the old one's owner and group, as far as the writer may.
bool TakeOverOwnership(int fd, const struct stat &old)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return false;
    if (info.st_uid == old.st_uid && info.st_gid == old.st_gid)
        return true;
    // Only the superuser may give a file away; an owner may set the group to
    // one of their own.
    return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

} // namespace

ReadStatus ReadFileContents(const std::string &path, std::string &contents, std::size_t limit)
{
    contents.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
        return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    return ReadOpenFile(file.Get(), contents, limit);
}

bool ReplaceFileContents(const std::string &path, std::string_view contents)
{
    if (path.empty())
        return false;
    const std::string target = ResolveTarget(path);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // A file that may not be written stays as it is, even where the directory
    // would allow replacing it.
    if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0))
        return false;

    std::string tempPath;
    FileDescriptor temp(CreateTempFile(target, tempPath));
    if (!temp.IsOpen()) {
        if (exists && (errno == EACCES || errno == EPERM))
            return RewriteInPlace(target, contents);
        return false;
    }

    // The new file must belong to whom the old one did: a profile shared by
    // two users would otherwise become the last writer's, and the other could
    // no longer write it. Where the writer may not set owner and group, the
    // file is rewritten in place, which keeps them.
    if (exists && !TakeOverOwnership(temp.Get(), old)) {
        temp.Close();
        ::unlink(tempPath.c_str());
        return RewriteInPlace(target, contents);
    }
    const bool written = (!exists || ::fchmod(temp.Get(), old.st_mode & 07777) == 0)
                         && WriteAll(temp.Get(), contents) && ::fdatasync(temp.Get()) == 0;
    if (!temp.Close() || !written || ::rename(tempPath.c_str(), target.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // The data is on disk before the rename, so a power loss leaves the old or
    // the new file. The directory is not synced as well: that would only make
    // the new name durable sooner, and costs a second flush on every
    // keystroke in a settings box.
    return true;
}

} // namespace platform
