#include "util/PathHelpers.h"

#include <cstddef>

namespace {

#ifdef _WIN32
constexpr char kNativeSeparator = '\\';
#else
constexpr char kNativeSeparator = '/';
#endif

bool IsPathSeparator(char c)
{
    return c == '\\' || c == kNativeSeparator;
}

// Searching bytes from the end is exact for the ASCII characters looked for
// here: in UTF-8 every byte of a multi-byte character is 0x80 or above.
template <typename Predicate>
std::size_t FindLast(const std::string &text, Predicate matches)
{
    for (std::size_t i = text.size(); i > 0; --i) {
        if (matches(text[i - 1]))
            return i - 1;
    }
    return std::string::npos;
}

std::size_t FindLastChar(const std::string &text, char wanted)
{
    return FindLast(text, [wanted](char c) { return c == wanted; });
}

} // namespace

std::string AppendToPath(const std::string &directory, const std::string &name)
{
    std::string result = directory;
    if (!result.empty() && !IsPathSeparator(result.back()))
        result += kNativeSeparator;
    result += name;
    return result;
}

std::string GetPathDirectory(const char *path)
{
    const std::string text = path != nullptr ? path : "";
    const std::size_t backslash = FindLastChar(text, '\\');
    if (backslash != std::string::npos) {
        std::string directory = text.substr(0, backslash);
        // The directory of a file in a drive's root is the root itself.
        if (!directory.empty() && directory.back() == ':')
            directory += '\\';
        return directory;
    }
    const std::size_t slash = FindLastChar(text, '/');
    if (slash != std::string::npos)
        return text.substr(0, slash);
    return ".";
}

std::string StripExtension(const std::string &path)
{
    const std::size_t separator = FindLast(path, IsPathSeparator);
    const std::size_t dot = FindLastChar(path, '.');
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        return path.substr(0, dot);
    return path;
}

std::string ReplaceExtension(const std::string &path, const std::string &extension)
{
    return StripExtension(path) + "." + extension;
}
