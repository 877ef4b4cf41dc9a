#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since the system started, as an unsigned 32-bit count. It wraps
// around after about 49.7 days; differences taken in unsigned 32-bit
// arithmetic stay right across the wrap.
std::uint32_t GetSystemTickCount();

} // namespace platform
