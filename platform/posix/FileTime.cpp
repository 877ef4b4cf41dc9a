/*
 * Reads a file's modification time in whole seconds since the epoch and turns such seconds into a
 * date in the local time zone.
 */
#include "platform/FileTime.h"

#include <sys/stat.h>

#include <ctime>

namespace platform {

bool GetFileLastWriteTime(const std::string &path, std::int64_t &seconds)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    return true;
}

bool ToLocalCalendarDate(std::int64_t seconds, CalendarDate &date)
{
    date = CalendarDate {};
    const auto moment = static_cast<std::time_t>(seconds);
    // A time_t too narrow for the value would yield a wrong date.
    if (static_cast<std::int64_t>(moment) != seconds)
        return false;
    std::tm local {};
    if (::localtime_r(&moment, &local) == nullptr)
        return false;
    date.day = local.tm_mday;
    // tm counts months from 0 and years from 1900: 0 and 124 mean January 2024.
    date.month = local.tm_mon + 1;
    date.year = local.tm_year + 1900;
    return true;
}

} // namespace platform
