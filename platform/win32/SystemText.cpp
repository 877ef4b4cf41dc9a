#include "SystemText.h"

namespace platform::win32 {

std::size_t LastSeparator(const std::string &path)
{
    return path.find_last_of("\\/");
}

} // namespace platform::win32
