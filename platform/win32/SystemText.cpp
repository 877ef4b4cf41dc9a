/*
 * Cuts a path at whichever separator comes last, backslash or slash.
 */
#include "SystemText.h"

#include "platform/CharacterSteps.h"

namespace platform::win32 {

std::size_t LastSeparator(const std::string &path)
{
    return FindLastAsciiOf(path, "\\/");
}

} // namespace platform::win32
