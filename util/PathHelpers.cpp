#include "util/PathHelpers.h"

#include "platform/CharacterSteps.h"

#include <cstddef>

namespace {

#ifdef _WIN32
constexpr char kNativeSeparator = '\\';
#else
constexpr char kNativeSeparator = '/';
#endif

constexpr char kSeparators[] = {'\\', kNativeSeparator, '\0'};

// A last byte '\' may be the second byte of a double-byte character.
bool EndsWithSeparator(const std::string &path)
{
    const std::size_t last = platform::FindLastAsciiOf(path, kSeparators);
    return last != std::string::npos && last + 1 == path.size();
}

// By characters, not bytes: the second byte of a double-byte character may
// be a '\' (platform/CharacterSteps.h).
std::size_t FindLastChar(const std::string &text, char wanted)
{
    return platform::FindLastAsciiOf(text, std::string_view(&wanted, 1));
}

} // namespace

std::string AppendToPath(const std::string &directory, const std::string &name)
{
    std::string result = directory;
    if (!result.empty() && !EndsWithSeparator(result))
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
    const std::size_t separator = platform::FindLastAsciiOf(path, kSeparators);
    const std::size_t dot = FindLastChar(path, '.');
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        return path.substr(0, dot);
    return path;
}

std::string ReplaceExtension(const std::string &path, const std::string &extension)
{
    return StripExtension(path) + "." + extension;
}

std::string ProfilePathForProgram(const std::string &programPath)
{
    return ReplaceExtension(programPath, "cfg");
}
