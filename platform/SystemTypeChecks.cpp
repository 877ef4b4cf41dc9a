// Type sizes the program relies on, checked by the compiler in every build:
// the 32-bit Windows program cannot be run here, so whatever could differ
// with the size of a pointer is pinned at compile time.
#include "platform/FileTime.h"
#include "platform/SharedLibrary.h"
#include "platform/TickCount.h"

#include <cstdint>
#include <ctime>
#include <type_traits>

namespace platform {

namespace {

// Times cross the platform seam as 64-bit seconds, never as time_t: the C
// runtime of 32-bit Windows (msvcrt) has a 32-bit time_t, which ends in 2038.
#if defined(_WIN32) && !defined(_WIN64) && !defined(_UCRT)
static_assert(sizeof(std::time_t) == 4);
#else
static_assert(sizeof(std::time_t) == 8);
#endif
static_assert(
    std::is_same_v<decltype(&GetFileLastWriteTime), bool (*)(const std::string &, std::int64_t &)>);
static_assert(
    std::is_same_v<decltype(&ToLocalCalendarDate), bool (*)(std::int64_t, CalendarDate &)>);

// Tick differences are taken in unsigned 32-bit arithmetic, which stays right
// across the wrap after 49.7 days: the difference must stay a 32-bit
// unsigned value, not be widened to a signed one.
static_assert(std::is_same_v<decltype(GetSystemTickCount()), std::uint32_t>);
static_assert(std::is_same_v<decltype(std::uint32_t{} - std::uint32_t{}), std::uint32_t>);
static_assert(std::uint32_t{5} - std::uint32_t{0xFFFFFFF0u} == 21u);

// A library handle is a pointer of the program's own width.
static_assert(sizeof(SharedLibraryHandle) == sizeof(std::uintptr_t));

} // namespace

} // namespace platform
