#pragma once
// Whole-file reads, and replacing a file's contents so that a crash or a
// power loss in the middle leaves either the old or the new file.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class ReadStatus
{
    Ok,
    Missing,  // no such file
    Failed,   // not readable, not a regular file, or larger than the limit
};

// Reads a regular file whole. Never blocks on a pipe or device.
[[nodiscard]] ReadStatus ReadFileContents(const std::string &path, std::string &contents,
                                          std::size_t limit = std::size_t{64} << 20);

// Writes the contents to a new file beside the old one, flushes it to the
// disk and renames it over the old one, keeping the old file's mode; a
// symbolic link is followed, so the link stays. Where the directory does not
// allow a new file but the file itself is writable, the file is rewritten in
// place instead. False when the contents could not be stored; the old file is
// then unchanged.
[[nodiscard]] bool ReplaceFileContents(const std::string &path, std::string_view contents);

} // namespace platform
