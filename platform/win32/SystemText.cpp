#include "SystemText.h"

#include <windows.h>

namespace platform::win32 {

namespace {

std::wstring Widen(const std::string &text, UINT codePage)
{
    if (text.empty())
        return {};
    const int count = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (count <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

} // namespace

std::wstring WidenAnsi(const std::string &text)
{
    return Widen(text, CP_ACP);
}

std::string AnsiFromUtf8(const std::string &text)
{
    const std::wstring wide = Widen(text, CP_UTF8);
    if (wide.empty())
        return {};
    const int count =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return {};
    std::string ansi(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), count, nullptr,
                        nullptr);
    return ansi;
}

std::size_t LastSeparator(const std::string &path)
{
    return path.find_last_of("\\/");
}

} // namespace platform::win32
