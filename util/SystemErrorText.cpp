/*
 * Trims white space from both ends of the system's message; a blank message becomes empty.
 */
#include "util/SystemErrorText.h"

#include "platform/SystemMessages.h"

#include <cctype>

namespace {

bool IsWhiteSpace(char c)
{
    // isspace is undefined for negative values, which a plain char above 0x7F may have.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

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
