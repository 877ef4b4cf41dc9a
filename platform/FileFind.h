#pragma once
// Looking for a file by name, with the wildcards '*' (any run of characters)
// and '?' (one character) in its last path component.
#include <optional>
#include <string>

namespace platform {

struct FoundEntry
{
    std::string name;  // the entry's name within its directory
    bool isDirectory;
    // A directory with no further attribute: on Windows its attributes are
    // exactly FILE_ATTRIBUTE_DIRECTORY (one that is also read-only, hidden,
    // archived, ... is not); on Linux, which has no such attributes, every
    // directory.
    bool isPlainDirectory;
};

// The first entry that matches. On Windows that is the first the file system
// lists, as FindFirstFileA gives it; on Linux, whose directories list their
// entries in no useful order, the first in byte order of the names, so that
// the answer does not depend on that order.
// The entries "." and ".." never match a wildcard. Nothing on error.
std::optional<FoundEntry> FindFirstMatch(const std::string &pattern);

} // namespace platform
