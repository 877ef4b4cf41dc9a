/*
 * Finds the first directory entry that fits a path whose last part may hold wildcards. A last part
 * without wildcards is answered by one attribute query on the path; one with them starts a system
 * search, whose names are each matched again until one passes. The returned name has no directory
 * part, and a failed call gives the same empty result as no match.
 */
#include "platform/FileFind.h"

#include "SystemText.h"

#include <windows.h>

#include <string_view>

namespace platform {

namespace {

bool HasWildcard(const std::string &text)
{
    return text.find_first_of("*?") != std::string::npos;
}

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The system's own matching also tries each entry's short 8.3 name and
// gives "*.*" its own meaning; the names it offers are checked again here,
// so that only '*' and '?' are wildcards, on the long name, without regard
// to case as the file system compares names.
bool MatchesWildcard(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    // On a mismatch the latest star takes one more character and matching resumes behind it. For
    // "a*bc" against "abbc", 'c' fails at the second 'b', so p goes back to 2 and n to 2, and "bc"
    // then fits.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

class FindHandle
{
public:
    explicit FindHandle(HANDLE handle) : m_h(handle) {}
    ~FindHandle()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            FindClose(m_h);
    }
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

FoundEntry Entry(const std::string &name, DWORD attributes)
{
    // The last field needs the directory bit alone: a hidden directory (0x12) sets the second
    // field but not the last.
    return FoundEntry{name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                      attributes == FILE_ATTRIBUTE_DIRECTORY};
}

} // namespace

std::optional<FoundEntry> FindFirstMatch(const std::string &pattern)
{
    const std::size_t separator = win32::LastSeparator(pattern);
    const std::string leaf = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
    // Turned down are a pattern that ends in a separator and one like "C:*.txt", with a drive but
    // no separator.
    if (leaf.empty() || (separator == std::string::npos && pattern.size() >= 2 && pattern[1] == ':'))
        return std::nullopt;

    if (!HasWildcard(leaf)) {
        const DWORD attributes = GetFileAttributesA(pattern.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return std::nullopt;
        return Entry(leaf, attributes);
    }

    WIN32_FIND_DATAA data{};
    FindHandle find(FindFirstFileA(pattern.c_str(), &data));
    if (find.Get() == INVALID_HANDLE_VALUE)
        return std::nullopt;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != ".." && MatchesWildcard(leaf, name))
            return Entry(name, data.dwFileAttributes);
    } while (FindNextFileA(find.Get(), &data));
    return std::nullopt;
}

} // namespace platform
