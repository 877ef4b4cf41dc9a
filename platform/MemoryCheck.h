#pragma once
// Memory probes. Linux has no cheap, safe probe of arbitrary addresses, so
// these check what can be checked without touching the memory: a null pointer
// and a range that runs past the end of the address space are rejected.
#include <cstddef>

namespace platform {

bool IsReadableMemory(const void *pointer, std::size_t size);
bool IsWritableMemory(const void *pointer, std::size_t size);

} // namespace platform
