#include "platform/SystemMessages.h"

#include "platform/OwnMessageTexts.h"
#include "platform/WideText.h"

#include <windows.h>

namespace platform {

namespace {

// Only a text in the user's language: with language 0 the system would fall
// back to English, and the program's German table would never fill in.
constexpr DWORD kUserLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

std::string FormatSystemText(DWORD code)
{
    char *buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, kUserLanguage, reinterpret_cast<char *>(&buffer), 0, nullptr);
    std::string text;
    if (length != 0 && buffer != nullptr)
        text.assign(buffer, length);
    if (buffer != nullptr)
        LocalFree(buffer);
    // The system's texts end in a line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

// The system's own text in the user's language first; where the system has
// none (Wine lacks several of the object layer's), the program's table.
std::string GetSystemMessageText(std::uint32_t code)
{
    std::string text = FormatSystemText(code);
    if (text.empty())
        text = AnsiFromUtf8(GetOwnMessageText(code));
    return text;
}

} // namespace platform
