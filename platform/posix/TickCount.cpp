#include "platform/TickCount.h"

#include <time.h>

namespace platform {

std::uint32_t GetSystemTickCount()
{
    // The boot-time clock keeps counting while the machine sleeps, as the
    // system tick count the program was written against does.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u
                             + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

} // namespace platform
