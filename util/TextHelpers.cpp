#include "util/TextHelpers.h"

#include "platform/FileFind.h"
#include "platform/MemoryCheck.h"
#include "platform/SystemMessages.h"
#include "resources/StringTable.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

#ifdef _WIN32
constexpr char kNativeSeparator = '\\';
#else
constexpr char kNativeSeparator = '/';
#endif

constexpr std::size_t kFormatBufferSize = 4096;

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

// Formats into a buffer of 4096 characters; longer output gets a buffer of
// its own size, so nothing is cut.
int FormatInto(std::string &target, const char *format, va_list args)
{
    char buffer[kFormatBufferSize + 1];
    va_list retry;
    va_copy(retry, args);
    const int count = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (count < 0) {
        target.clear();
    } else if (static_cast<std::size_t>(count) <= kFormatBufferSize) {
        target.assign(buffer, static_cast<std::size_t>(count));
    } else {
        std::vector<char> large(static_cast<std::size_t>(count) + 1);
        std::vsnprintf(large.data(), large.size(), format, retry);
        target.assign(large.data(), static_cast<std::size_t>(count));
    }
    va_end(retry);
    return count;
}

bool IsWhiteSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::string GetDelimitedField(const std::string &text, int field, char separator, bool quotes)
{
    if (separator == ',' && text.find(',') == std::string::npos)
        separator = ';';

    std::string result;
    std::size_t start = 0;
    while (field > 0 && start < text.size()) {
        bool insideQuotes = false;
        std::size_t position = start;
        for (; position < text.size(); ++position) {
            const char c = text[position];
            if (insideQuotes) {
                if (c == '"')
                    insideQuotes = false;
            } else if (quotes && c == '"') {
                insideQuotes = true;
            } else if (c == separator) {
                break;
            }
        }
        if (position < text.size()) {
            if (field == 1) {
                result = text.substr(start, position - start);
                break;
            }
            start = position + 1;
            --field;
        } else {
            if (field == 1)
                result = text.substr(start);
            break;
        }
    }

    if (quotes && !result.empty()) {
        if (result.front() == '"')
            result.erase(0, 1);
        if (!result.empty() && result.back() == '"')
            result.pop_back();
    }
    return result;
}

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

std::string FormatString(const char *format, ...)
{
    std::string result;
    va_list args;
    va_start(args, format);
    FormatInto(result, format, args);
    va_end(args);
    return result;
}

std::string FormatResourceString(unsigned id, ...)
{
    const char *format = resources::FindString(id);
    if (format == nullptr)
        return {};
    std::string result;
    va_list args;
    va_start(args, id);
    FormatInto(result, format, args);
    va_end(args);
    return result;
}

int FormatStringTo(std::string &target, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int count = FormatInto(target, format, args);
    va_end(args);
    return count;
}

std::string GetSystemErrorText(std::uint32_t code)
{
    const std::string text = platform::GetSystemMessageText(code);
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && IsWhiteSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::int32_t ParseLong(const std::string &text, int base)
{
    // long is 64 bits here; the node's C library has a 32-bit long, whose
    // strtol gives LONG_MAX or LONG_MIN for a number out of range.
    const long long value = std::strtoll(text.c_str(), nullptr, base);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

bool FileExists(const std::string &name)
{
    const std::optional<platform::FoundEntry> found = platform::FindFirstMatch(name);
    return found && !found->isDirectory;
}

bool IsValidPointer(const void *pointer, std::size_t size, bool checkWritable)
{
    if (pointer == nullptr || !platform::IsReadableMemory(pointer, size))
        return false;
    return !checkWritable || platform::IsWritableMemory(pointer, size);
}

bool IsValidObject(const CObject *object, const CRuntimeClass *runtimeClass)
{
    if (object == nullptr || runtimeClass == nullptr)
        return false;
    if (!IsValidPointer(object, runtimeClass->m_nObjectSize, true))
        return false;
    return object->IsKindOf(runtimeClass);
}
