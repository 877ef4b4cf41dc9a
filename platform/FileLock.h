#pragma once
// An advisory lock held around a read-modify-write of a file that other
// processes change too (two copies of the program for two users may share
// one profile). A write replaces the file by renaming a new one over it, so
// the lock cannot live on the file itself: it is taken on ".NAME.lock" beside
// it (beside the file a symbolic link names). Where that file neither exists
// nor can be created (a directory the user may not write, where writes go to
// the file in place), the file itself is locked.
//
// Whoever may open a file can lock it, so only the file's writers may open
// its lock: a new lock file gets their rights (on Linux the owner's, and
// the group's and everyone's where they may write the file; on Windows an
// access list of the accounts the file's list lets write). A lock file or a
// file that others may open is not locked at all: the write then goes on
// without a lock rather than wait for one that any reader could hold.
#include <chrono>
#include <string>

namespace platform {

class FileLock
{
public:
    // Waits at most `wait` for the lock. Our own writers hold it for one write
    // of a small file; a lock held longer is no writer of ours, and the caller
    // goes on without it rather than stall or lose its write.
    [[nodiscard]] explicit FileLock(
        const std::string &path, std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool IsHeld() const { return m_bHeld; }
    // A lock that only writers can hold is there, but another writer held it
    // for all of the wait.
    bool IsBusy() const { return m_fd >= 0 && !m_bHeld; }

    // The lock file used for `path`.
    static std::string LockPathFor(const std::string &path);

private:
    int m_fd = -1;
    bool m_bHeld = false;
};

} // namespace platform
