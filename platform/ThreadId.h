#pragma once
#include <cstdint>

// Id of the calling thread; never 0.
std::uint32_t GetCallingThreadId();
