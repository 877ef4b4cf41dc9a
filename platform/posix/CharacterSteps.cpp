#include "platform/CharacterSteps.h"

namespace platform {

std::size_t CharacterLength(std::string_view, std::size_t)
{
    // UTF-8: the ASCII bytes looked for never occur inside a character.
    return 1;
}

} // namespace platform
