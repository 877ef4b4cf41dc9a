/*
 * Finds a single entry for a path whose last component may hold wildcards; wildcards in the
 * directory part are taken literally. A plain name is looked up directly, while a pattern is
 * matched against the entries of its directory. Of several matches the smallest in byte order
 * wins, so the result does not depend on the order in which readdir lists them.
 */
#include "platform/FileFind.h"

#include "platform/PathParts.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <memory>

namespace platform {

namespace {

bool HasWildcard(const std::string &text)
{
    return text.find_first_of("*?") != std::string::npos;
}

// Only '*' and '?' are wildcards; everything else matches itself.
std::string ToFnmatchPattern(const std::string &pattern)
{
    std::string result;
    result.reserve(pattern.size());
    for (char c : pattern) {
        // Escaped so that fnmatch takes them literally: a[1]* becomes a\[1\]*.
        if (c == '[' || c == ']' || c == '\\')
            result += '\\';
        result += c;
    }
    return result;
}

// A dangling symbolic link is still an entry, and not a directory.
std::optional<bool> IsDirectoryEntry(const std::string &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (lstat(path.c_str(), &info) == 0)
        return false;
    return std::nullopt;
}

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

std::optional<FoundEntry> FindFirstMatch(const std::string &pattern)
{
    const PathParts parts = SplitPath(pattern);
    const std::string directory = parts.directory.empty() ? std::string(".") : parts.directory;
    const std::string &leaf = parts.name;
    if (leaf.empty())
        return std::nullopt;

    if (!HasWildcard(leaf)) {
        const std::optional<bool> isDirectory = IsDirectoryEntry(pattern);
        if (!isDirectory)
            return std::nullopt;
        return FoundEntry{leaf, *isDirectory, *isDirectory};
    }

    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (!dir)
        return std::nullopt;
    const std::string fnPattern = ToFnmatchPattern(leaf);
    std::optional<std::string> first;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // With no flags set, a leading dot is nothing special: * also finds names such as
        // .profile.
        if (fnmatch(fnPattern.c_str(), name.c_str(), 0) != 0)
            continue;
        if (!first || name < *first)
            first = name;
    }
    if (!first)
        return std::nullopt;
    // The root already is the slash, so tmp in / gives /tmp and not //tmp.
    const std::string path = (directory == "/" ? std::string() : directory) + "/" + *first;
    // The entry may have vanished since the scan; then nothing is found, and no other match is
    // tried.
    const std::optional<bool> isDirectory = IsDirectoryEntry(path);
    if (!isDirectory)
        return std::nullopt;
    return FoundEntry{*first, *isDirectory, *isDirectory};
}

} // namespace platform
