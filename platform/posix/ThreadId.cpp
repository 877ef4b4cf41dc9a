/*
 * Gives the kernel's number of the calling thread, asking for it once per thread.
 */
#include "platform/ThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

std::uint32_t GetCallingThreadId()
{
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return id;
}

} // namespace platform
