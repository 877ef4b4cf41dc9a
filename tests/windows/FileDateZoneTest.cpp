// The version list dates a file by the local calendar day of its last write,
// as the user's clock shows it. The Windows tests run in UTC, where local and
// universal time agree; the same case runs once more in Tokyo (UTC+9), where
// a write at 20:00 UTC falls on the next day.
#include "ifix/FixAccess.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

namespace {

void SetWriteTimeUtc(const std::string &path, WORD year, WORD month, WORD day, WORD hour)
{
    SYSTEMTIME universal{};
    universal.wYear = year;
    universal.wMonth = month;
    universal.wDay = day;
    universal.wHour = hour;
    FILETIME time{};
    ASSERT_TRUE(SystemTimeToFileTime(&universal, &time));
    HANDLE file =
        CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

TEST(FileDateZoneTest, TheDateIsTheLocalDayOfTheLastWrite)
{
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    char wanted[64] = {};
    GetEnvironmentVariableA("QUORVEL_TEST_ZONE_BIAS", wanted, sizeof wanted);
    if (wanted[0] != '\0' && zone.Bias != std::atol(wanted)) {
        GTEST_SKIP() << "Wine did not take the zone: its bias is " << zone.Bias << " minutes, not " << wanted;
    }

    TempDirectory dir;
    const std::string path = dir.File("EDA.DLL");
    TempDirectory::WriteFile(path, "x");
    // 31 Dec 2019, 20:00 UTC: the next day wherever the clock is 4 hours or
    // more ahead of UTC (Bias is UTC minus local time, in minutes).
    SetWriteTimeUtc(path, 2019, 12, 31, 20);
    const bool nextDay = 20 * 60 - zone.Bias >= 24 * 60;
    EXPECT_EQ(GetFileDateText(path), nextDay ? "01-Jan-2020" : "31-Dec-2019")
        << "bias " << zone.Bias;
}

} // namespace
