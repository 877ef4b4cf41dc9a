#pragma once
// Internal to the platform layer: a path cut at its last '/'.
#include <string>

namespace platform {

struct PathParts
{
    // The text before the last '/'; "/" for an entry of the root directory;
    // empty when the path holds no '/'.
    std::string directory;
    // The text after the last '/', or the whole path when it holds none.
    std::string name;
};

PathParts SplitPath(const std::string &path);

} // namespace platform
