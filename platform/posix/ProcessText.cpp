#include "platform/ProcessText.h"

// The program's texts are UTF-8 already; bytes that are no UTF-8 pass as
// they are (the UTF-16 profile encoder takes them as Windows-1252).

namespace platform {

std::string ProcessTextToUtf8(std::string_view text)
{
    return std::string(text);
}

std::string Utf8ToProcessText(std::string_view text)
{
    return std::string(text);
}

} // namespace platform
