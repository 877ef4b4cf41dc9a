#include "platform/TickCount.h"

#include <windows.h>

namespace platform {

std::uint32_t GetSystemTickCount()
{
    return GetTickCount();
}

// The system's tick count is the 32-bit count the header promises, on the
// 32-bit and the 64-bit system alike.
static_assert(sizeof(DWORD) == sizeof(std::uint32_t) && DWORD(0) - DWORD(1) == 0xFFFFFFFFu);

} // namespace platform
