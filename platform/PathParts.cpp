/*
 * Splits a path by its text alone, without touching the disk; "/tmp/" gives "/tmp" and an empty
 * name.
 */
#include "platform/PathParts.h"

namespace platform {

PathParts SplitPath(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace platform
