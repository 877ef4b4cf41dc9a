#include "platform/WideText.h"

#include <windows.h>

#include <climits>

namespace {

std::wstring Widen(UINT codePage, const std::string &text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (count <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), count);
    return wide;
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
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int count = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return {};
    std::string ansi(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), count, nullptr, nullptr);
    return ansi;
}

std::string AnsiFromUtf8(const std::string &text)
{
    return AnsiFromWide(WideFromUtf8(text));
}
