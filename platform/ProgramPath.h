#pragma once
#include <string>

namespace platform {

// Full path of the running program file (resolved, absolute).
std::string GetProgramFilePath();
// Directory of the program file, without a trailing separator.
std::string GetProgramDirectory();

} // namespace platform
