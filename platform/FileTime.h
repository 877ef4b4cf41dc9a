#pragma once
// File times, in place of the find-file data and the file-time conversions.
#include <cstdint>
#include <string>

namespace platform {

struct CalendarDate
{
    int day = 0;    // 1..31
    int month = 0;  // 1..12
    int year = 0;
};

// Last-write time of a file or directory in seconds since 1970-01-01 UTC;
// false when there is no such entry.
[[nodiscard]] bool GetFileLastWriteTime(const std::string &path, std::int64_t &seconds);

// The calendar date of a moment in local time; false when it cannot be
// converted (the date is then all zeros).
[[nodiscard]] bool ToLocalCalendarDate(std::int64_t seconds, CalendarDate &date);

} // namespace platform
