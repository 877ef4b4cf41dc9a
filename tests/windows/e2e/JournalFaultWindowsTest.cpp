// The journal on Windows with the real processes: quorvel.exe ended with
// TerminateProcess at random moments while alarms keep coming; every alarm
// reaches the server at least once, first in the order raised, and an alarm
// sent twice is one that was in flight at a kill.
#include "tests/e2e/AtLeastOnce.h"
#include "tests/e2e/ForwardedAlarm.h"
#include "tests/windows/e2e/WindowsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

using at_least_once::AlarmTag;

constexpr int kAlarms = 50;
constexpr int kKills = 5;

// The call ids of the send2 commands the server received, in order.
std::vector<std::string> Send2CallIds(WindowsWorld &world)
{
    std::vector<std::string> ids;
    for (const std::string &command : world.ServerCommands()) {
        if (command.rfind("[send2(", 0) != 0)
            continue;
        const auto start = command.find("\"SCADA1|");
        const auto end = command.rfind("\",)]");
        if (start != std::string::npos && end != std::string::npos && end > start)
            ids.push_back(command.substr(start + 1, end - start - 1));
    }
    return ids;
}

TEST(JournalFaultOnWindows, ProgramTerminatedAtRandomMomentsLosesNoAlarm)
{
    const std::string missing = Pieces().Missing(NodeKind::IFix);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    WindowsWorld world(forwarded_alarm::ForwardingOptions<WorldOptions>(NodeKind::IFix));
    world.StartProgram();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 2500);

    int raised = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        for (int i = 0; i < kAlarms / kKills; ++i) {
            ++raised;
            forwarded_alarm::RaiseAlarm(world, NodeKind::IFix, AlarmTag(raised),
                                        "Alarm " + AlarmTag(raised));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        world.Program().Kill();
        world.StartProgram();
    }

    const std::string last = "SCADA1|" + AlarmTag(kAlarms);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto ids = Send2CallIds(world);
            return std::find(ids.begin(), ids.end(), last) != ids.end();
        },
        90s))
        << world.Transcript();

    at_least_once::ExpectEveryAlarmAtLeastOnce(Send2CallIds(world), kAlarms, kKills,
                                               world.Transcript());
}

} // namespace
