#pragma once
// The parts of a pipe name "\\SERVER\pipe\NAME", checked the same way on
// every system before a transport maps it to what it opens.
#include <string>

namespace platform {

struct CPipeName
{
    std::string strServer;
    std::string strName;
};

// False when the name is not of that form with a non-empty SERVER ("pipe"
// in any case) and a NAME that is neither empty, "." nor "..", and holds no
// '\', '/' or NUL.
[[nodiscard]] bool SplitPipeName(const std::string &pipeName, CPipeName &parts);

} // namespace platform
