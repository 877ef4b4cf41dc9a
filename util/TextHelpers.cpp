/*
 * Cuts fields out of delimited text, formats printf-style and parses numbers. The three formatting
 * functions differ in where the format comes from and what they return; all pass their arguments
 * to FormatInto, which handles length and failure.
 */
#include "util/TextHelpers.h"

#include "platform/ProcessText.h"
#include "resources/StringTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kFormatBufferSize = 4096;

// Formats into a buffer of 4096 characters; longer output gets a buffer of
// its own size, so nothing is cut.
int FormatInto(std::string &target, const char *format, va_list args)
{
    char buffer[kFormatBufferSize + 1];
    va_list retry;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(retry, args);
    const int count = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (count < 0) {
        // A failed format leaves the target empty, and the caller gets the negative count.
        target.clear();
    } else if (static_cast<std::size_t>(count) <= kFormatBufferSize) {
        // The target changes only after formatting, so an argument may point into its old text.
        // 4096 characters still fit here, as the buffer has one more byte for the NUL.
        target.assign(buffer, static_cast<std::size_t>(count));
    } else {
        std::vector<char> large(static_cast<std::size_t>(count) + 1);
        std::vsnprintf(large.data(), large.size(), format, retry);
        target.assign(large.data(), static_cast<std::size_t>(count));
    }
    va_end(retry);
    return count;
}

} // namespace

// Fields count from 1; zero, a negative number or a field past the end gives an empty string. With
// quotes set, field 2 of a,"b,c",d starts at position 2, skips the quoted comma and ends at
// position 7, which gives b,c once the quotes are off.
std::string GetDelimitedField(const std::string &text, int field, char separator, bool quotes)
{
    // A text without any comma is read as separated by semicolons: field 2 of a;b is b.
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
            // The last field has no separator after it and runs to the end of the text, as does
            // one whose quote is never closed.
            if (field == 1)
                result = text.substr(start);
            break;
        }
    }

    if (quotes && !result.empty()) {
        if (result.front() == '"')
            result.erase(0, 1);
        // A lone quote is already gone by now, and back() needs a non-empty string.
        if (!result.empty() && result.back() == '"')
            result.pop_back();
    }
    return result;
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
    const char *text = resources::FindString(id);
    // An unknown id gives an empty string, and the arguments are not read.
    if (text == nullptr)
        return {};
    // The table is UTF-8; the program's texts are in the process character set.
    const std::string format = platform::Utf8ToProcessText(text);
    std::string result;
    va_list args;
    va_start(args, id);
    FormatInto(result, format.c_str(), args);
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

// Parsing stops at the first character that doesn't fit: 12abc in base 10 gives 12, and a text
// without digits gives 0.
std::int32_t ParseLong(const std::string &text, int base)
{
    // long is 64 bits here; the node's C library has a 32-bit long, whose
    // strtol gives LONG_MAX or LONG_MIN for a number out of range.
    const long long value = std::strtoll(text.c_str(), nullptr, base);
    // 3000000000 becomes 2147483647. A number beyond 64 bits ends here too, because strtoll itself
    // stops at its own limits.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}
