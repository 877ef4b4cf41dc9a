/*
 * Reads a file's last write time as whole seconds since 1970, and turns such seconds into a local
 * calendar date. Both ways pass through the system's count of steps since 1601, shifted by the
 * same constant. On failure the caller's seconds stay untouched, while the date is already reset.
 */
#include "platform/FileTime.h"

#include <windows.h>

namespace platform {

namespace {

// 100-nanosecond steps between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;
constexpr std::int64_t kStepsPerSecond = 10000000LL;

} // namespace

bool GetFileLastWriteTime(const std::string &path, std::int64_t &seconds)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    const std::int64_t steps = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32)
                               | data.ftLastWriteTime.dwLowDateTime;
    // Division cuts toward zero, so a negative remainder takes off one more: -15000000 steps give
    // -1 - 1 = -2.
    const std::int64_t sinceEpoch = steps - kUnixEpochInFileTime;
    // Whole seconds, rounded down also before 1970.
    seconds = sinceEpoch / kStepsPerSecond - (sinceEpoch % kStepsPerSecond < 0 ? 1 : 0);
    return true;
}

bool ToLocalCalendarDate(std::int64_t seconds, CalendarDate &date)
{
    date = CalendarDate{};
    // File times run from 1601 to the year 30828.
    constexpr std::int64_t kEarliest = -kUnixEpochInFileTime / kStepsPerSecond;
    constexpr std::int64_t kLatest = (0x7FFFFFFFFFFFFFFFLL - kUnixEpochInFileTime) / kStepsPerSecond;
    // Checked before the multiplication, which could otherwise overflow; the earliest value,
    // -11644473600, gives exactly 0 steps.
    if (seconds < kEarliest || seconds > kLatest)
        return false;
    const std::uint64_t steps = static_cast<std::uint64_t>(seconds * kStepsPerSecond + kUnixEpochInFileTime);
    FILETIME universal{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // Going through UTC applies daylight saving by the date converted, not by today's.
    if (!FileTimeToSystemTime(&universal, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return false;
    date.day = local.wDay;
    date.month = local.wMonth;
    date.year = local.wYear;
    return true;
}

} // namespace platform
