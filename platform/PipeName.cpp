/*
 * Checks a pipe name from left to right and fills the output only after the last check, so a
 * failed call leaves it unchanged.
 */
#include "platform/PipeName.h"

#include "platform/AsciiCase.h"

#include <string_view>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kPipePrefix = "\\pipe\\";

} // namespace

bool SplitPipeName(const std::string &pipeName, CPipeName &parts)
{
    if (pipeName.size() < 2 || pipeName[0] != '\\' || pipeName[1] != '\\')
        return false;
    const std::size_t serverEnd = pipeName.find('\\', 2);
    if (serverEnd == std::string::npos || serverEnd == 2)
        return false;
    // substr shortens at the end of the text, so a name that stops early fails on its length.
    if (!platform::EqualsIgnoringAsciiCase(std::string_view(pipeName).substr(serverEnd, kPipePrefix.size()),
                                           kPipePrefix))
        return false;
    std::string name = pipeName.substr(serverEnd + kPipePrefix.size());
    // The explicit length 3 keeps the NUL in the set searched for.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
        return false;
    parts.strServer = pipeName.substr(2, serverEnd - 2);
    parts.strName = std::move(name);
    return true;
}

} // namespace platform
