#pragma once
#include <cstdint>

namespace platform {

// Id of the calling thread; never 0.
std::uint32_t GetCallingThreadId();

} // namespace platform
