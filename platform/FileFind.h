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
};

// The first entry that matches, in byte order of the names, so that the
// answer does not depend on the order in which the directory lists them.
// The entries "." and ".." never match a wildcard. Nothing on error.
std::optional<FoundEntry> FindFirstMatch(const std::string &pattern);

} // namespace platform
