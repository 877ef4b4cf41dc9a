/*
 * Identifies the running thread by the id Win32 gives it.
 */
#include "platform/ThreadId.h"

#include <windows.h>

namespace platform {

std::uint32_t GetCallingThreadId()
{
    return GetCurrentThreadId();
}

} // namespace platform
