/*
 * Takes the first match; no match or a plain directory gives false.
 */
#include "util/FileHelpers.h"

#include "platform/FileFind.h"

#include <optional>

bool FileExists(const std::string &name)
{
    const std::optional<platform::FoundEntry> found = platform::FindFirstMatch(name);
    return found && !found->isPlainDirectory;
}
