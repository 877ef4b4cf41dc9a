#include "platform/ProcessText.h"

#include "platform/WideText.h"

// The program's texts are in the ANSI code page, as the system's ANSI
// functions convert them.

namespace platform {

std::string ProcessTextToUtf8(std::string_view text)
{
    return Utf8FromWide(WideFromAnsi(std::string(text)));
}

std::string Utf8ToProcessText(std::string_view text)
{
    return AnsiFromWide(WideFromUtf8(std::string(text)));
}

} // namespace platform
