/*
 * Converts between the ANSI code page, UTF-8 and UTF-16 by calling the Win32 conversion twice,
 * first for the size and then for the text. ANSI and UTF-8 meet only through UTF-16. Empty,
 * oversized and failed input all give an empty string.
 */
#include "platform/WideText.h"

#include <windows.h>

#include <climits>

namespace platform {

namespace {

std::wstring Widen(UINT codePage, const std::string &text)
{
    // The API takes the length as an int and treats 0 as an error.
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    // With an explicit length no terminating NUL is counted, and NULs inside the text survive.
    const int count = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (count <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), count);
    return wide;
}

std::string Narrow(UINT codePage, const std::wstring &text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int count =
        WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, narrow.data(), count, nullptr, nullptr);
    return narrow;
}

} // namespace

std::wstring WideFromAnsi(const std::string &text)
{
    return Widen(CP_ACP, text);
}

std::wstring WideFromUtf8(const std::string &text)
{
    return Widen(CP_UTF8, text);
}

std::string AnsiFromWide(const std::wstring &text)
{
    return Narrow(CP_ACP, text);
}

std::string Utf8FromWide(const std::wstring &text)
{
    return Narrow(CP_UTF8, text);
}

// A character that the ANSI code page lacks is replaced in the second step.
std::string AnsiFromUtf8(const std::string &text)
{
    return AnsiFromWide(WideFromUtf8(text));
}

} // namespace platform
