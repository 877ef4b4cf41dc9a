#include "platform/CharacterSteps.h"

#include <windows.h>

namespace platform {

std::size_t CharacterLength(std::string_view text, std::size_t i)
{
    // A lead byte at the very end has no second byte: it stands alone.
    const bool lead = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[i])) != FALSE;
    return lead && i + 1 < text.size() ? 2 : 1;
}

} // namespace platform
