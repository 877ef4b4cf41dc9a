#include "platform/MemoryCheck.h"

#include <windows.h>

#include <cstdint>

namespace platform {

namespace {

// Asks the memory manager about every region the range touches instead of
// touching the memory and catching a fault: the answer comes without
// disturbing guard pages or another thread's stack.
bool RangeHasAccess(const void *pointer, std::size_t size, DWORD wanted)
{
    if (pointer == nullptr)
        return false;
    const auto start = reinterpret_cast<std::uintptr_t>(pointer);
    if (size == 0)
        return true;
    if (size - 1 > UINTPTR_MAX - start)
        return false;
    const std::uintptr_t last = start + (size - 1);
    std::uintptr_t at = start;
    for (;;) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<const void *>(at), &info, sizeof info) == 0)
            return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0
            || (info.Protect & wanted) == 0)
            return false;
        const std::uintptr_t regionEnd = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (regionEnd == 0 || regionEnd > last)
            return true;
        at = regionEnd;
    }
}

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ
                            | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

} // namespace

bool IsReadableMemory(const void *pointer, std::size_t size)
{
    return RangeHasAccess(pointer, size, kReadable);
}

bool IsWritableMemory(const void *pointer, std::size_t size)
{
    return RangeHasAccess(pointer, size, kWritable);
}

} // namespace platform
