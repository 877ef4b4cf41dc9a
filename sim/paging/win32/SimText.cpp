/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, always by way of UTF-16, so going
 * from UTF-8 to ANSI takes two conversions.
 */
#include "SimText.h"

#include <windows.h>

#include <climits>
#include <cstdlib>

namespace {

std::wstring ToWide(UINT codePage, const std::string &text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    // Called without a buffer, the function only gives the size needed. As the length is passed
    // explicitly, no terminating NUL is counted, and the string gets exactly the converted
    // characters.
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), size);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring &text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

} // namespace

std::string Utf8FromWide(const std::wstring &text) { return FromWide(CP_UTF8, text); }
std::wstring WideFromUtf8(const std::string &text) { return ToWide(CP_UTF8, text); }
std::string AnsiFromUtf8(const std::string &text) { return FromWide(CP_ACP, ToWide(CP_UTF8, text)); }

std::string EnvironmentUtf8(const char *name)
{
    // The pointer leads into the runtime's own environment, so the value is copied into a string
    // here and never freed.
    const wchar_t *value = _wgetenv(WideFromUtf8(name).c_str());
    return value != nullptr ? Utf8FromWide(value) : "";
}
