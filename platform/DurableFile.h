#pragma once
// A file the program must find again after a crash, a kill or a power cut:
// records appended to its end (flushed to the disk where the caller asks),
// the whole file replaced at once, and a damaged file set aside under a new
// name so that nothing in it is lost. The files are hidden on Windows, as
// the profile's lock file is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class DurableAppendFile
{
public:
    DurableAppendFile() = default;
    ~DurableAppendFile();
    DurableAppendFile(const DurableAppendFile &) = delete;
    DurableAppendFile &operator=(const DurableAppendFile &) = delete;

    // Opens the file for appending, creating it when it is missing. Only a
    // file of the user's own (see ReadDurableFile) is opened.
    [[nodiscard]] bool Open(const std::string &path);
    // Writes the bytes at the end in one go. With `flush` the call returns
    // only once they are on the disk; without, they survive the end of the
    // process (the system holds them) but not a power cut.
    [[nodiscard]] bool Append(std::string_view bytes, bool flush);
    void Close();
    bool IsOpen() const { return m_nHandle != kClosed; }

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_nHandle = kClosed;
};

enum class DurableReadStatus
{
    Ok,
    Missing,
    Denied, // the user may not read it (or the folder it is in)
    Failed, // not readable, or larger than the limit
    NotOurs, // not the user's own file: nothing was read
};

// Reads a regular file whole. The file is opened without following a
// symbolic link and without waiting for a writer (a named pipe), and read
// only when it is the user's own: a regular file owned by the user, with no
// other name (hard link), that no other user may write.
[[nodiscard]] DurableReadStatus ReadDurableFile(const std::string &path, std::string &contents,
                                                std::size_t limit);

// Writes the bytes to a new file beside `path`, flushes it to the disk and
// renames it over `path` (and flushes the directory where the system needs
// that for the rename to last). False when that failed; `path` is then
// unchanged.
[[nodiscard]] bool ReplaceFileDurably(const std::string &path, std::string_view bytes);

// Creates the directory when it is missing (not its parents); true when it is
// there afterwards. On Linux it is made sticky and writable for all the
// umask lets through, like /tmp: each user may keep files in it, and none
// may rename or remove another's.
[[nodiscard]] bool EnsureDirectory(const std::string &path);

// What makes the file no file of the user's own ("a symbolic link", "a
// named pipe", "owned by user 1001", ...); empty when it is one or missing.
std::string WhyFileNotOurs(const std::string &path);

// Whether anything (a link too) has the name.
bool DurablePathExists(const std::string &path);

// Removes the file (not what a link names); true when it is gone.
bool RemoveDurableFile(const std::string &path);

// Renames the file to the first free name of "<path>.damaged",
// "<path>.damaged.2", ... and gives the name chosen. False when the file could
// not be renamed.
[[nodiscard]] bool MoveFileAside(const std::string &path, std::string &newPath);

} // namespace platform
