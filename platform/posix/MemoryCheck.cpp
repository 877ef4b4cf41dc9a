/*
 * Judges a range by its address and size alone, without touching the memory: null fails, and so
 * does a range that wraps around the address space.
 */
#include "platform/MemoryCheck.h"

#include <cstdint>

namespace platform {

namespace {

bool IsPlausibleRange(const void *pointer, std::size_t size)
{
    if (pointer == nullptr)
        return false;
    const auto start = reinterpret_cast<std::uintptr_t>(pointer);
    // Comparing size - 1 lets a range end exactly on the last address.
    return size == 0 || size - 1 <= UINTPTR_MAX - start;
}

} // namespace

bool IsReadableMemory(const void *pointer, std::size_t size)
{
    return IsPlausibleRange(pointer, size);
}

bool IsWritableMemory(const void *pointer, std::size_t size)
{
    return IsPlausibleRange(pointer, size);
}

} // namespace platform
