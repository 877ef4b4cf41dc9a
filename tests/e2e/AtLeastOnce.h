#pragma once
// What the kill tests of both systems check of the send2 commands a server
// received while the program (or the server) was killed at random moments:
// every alarm at least once, first in the order raised; a duplicate is a
// record in flight at a kill, so there are at most a poll tick's worth of
// them per kill and no alarm goes out more often than there were kills.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace at_least_once {

// The most records one poll tick takes, and so the most in flight at a kill.
constexpr int kRecordsPerTick = 10;

inline std::string AlarmTag(int number)
{
    char tag[8];
    std::snprintf(tag, sizeof tag, "A%03d", number % 1000);
    return tag;
}

// callIds: the call ids of the send2 commands in the order received.
inline void ExpectEveryAlarmAtLeastOnce(const std::vector<std::string> &callIds, int alarms,
                                        int kills, const std::string &transcript)
{
    std::map<std::string, int> sent;
    std::vector<std::string> firstOrder;
    for (const std::string &id : callIds) {
        if (sent[id]++ == 0)
            firstOrder.push_back(id);
    }
    ASSERT_EQ(firstOrder.size(), static_cast<std::size_t>(alarms)) << transcript;
    for (int number = 1; number <= alarms; ++number)
        EXPECT_EQ(firstOrder[static_cast<std::size_t>(number - 1)], "SCADA1|" + AlarmTag(number));

    int duplicates = 0;
    for (const auto &[id, count] : sent) {
        duplicates += count - 1;
        EXPECT_LE(count, 1 + kills) << id;
    }
    EXPECT_LE(duplicates, kills * kRecordsPerTick) << transcript;
    std::printf("alarms sent more than once: %d extra sends over %d kills\n", duplicates, kills);
}

} // namespace at_least_once
