#include "platform/SystemMessages.h"

#include "platform/OwnMessageTexts.h"

namespace platform {

// Linux has no texts for these numbers: the program's own table is all.
std::string GetSystemMessageText(std::uint32_t code)
{
    return GetOwnMessageText(code);
}

} // namespace platform
