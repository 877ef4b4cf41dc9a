/*
 * Converts between 8-bit text and wide text by calling the system function twice, first to measure
 * and then to fill a string of exactly that size; empty text or a failed measurement gives an
 * empty string.
 */
#include "gui/win32/TextConversion.h"

#include <windows.h>

namespace {

std::wstring Widen(UINT codePage, const std::string &text)
{
    if (text.empty())
        return {};
    // The explicit length leaves the terminating null out of the count, so the result carries no
    // extra null character at its end.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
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
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}
