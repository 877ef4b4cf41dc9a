#include "platform/ThreadId.h"

#include <windows.h>

std::uint32_t GetCallingThreadId()
{
    return GetCurrentThreadId();
}
