/*
 * Walks the text forwards by whole characters, since a search back from the end could take a
 * second byte for a separator.
 */
#include "platform/CharacterSteps.h"

namespace platform {

std::size_t FindLastAsciiOf(std::string_view text, std::string_view wanted)
{
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += CharacterLength(text, i)) {
        if (wanted.find(text[i]) != std::string_view::npos)
            last = i;
    }
    return last;
}

} // namespace platform
