// Alarms must keep reaching the staff: a paging server that is replaced or
// comes up late is found, a start during a slow shut-down leaves exactly one
// copy running, and a second close signal ends a shut-down that hangs.
#include "tests/e2e/QuorvelWorld.h"
#include "tests/e2e/TeamAlarm.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(PagingServerReplaced, TheNextAlarmArrivesAtTheNewServer)
{
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    RaiseTeamAlarm(world, "T1");
    ASSERT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();

    world.Server().Signal(SIGKILL);
    ASSERT_TRUE(world.Server().WaitForExit(5s).has_value());
    world.StartServer();

    RaiseTeamAlarm(world, "T2");
    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T2"))) << world.Transcript();
    // The new server knows the program's sink: acknowledgements come back.
    EXPECT_TRUE(HasAdvisedSink(world)) << world.Transcript();
    EXPECT_TRUE(world.Program().IsRunning());
}

TEST(PagingServerStartsLate, AlarmsReachItOnceItIsThere)
{
    QuorvelWorld world(TeamAlarmOptions(false));
    world.StartProgram();
    // While there is none, the trace says so.
    ASSERT_TRUE(world.WaitForTraceText("NORV: Norvicaster nicht gefunden (0x80040154)")) << world.Transcript();

    world.StartServer();
    ASSERT_TRUE(HasAdvisedSink(world, 30s)) << world.Transcript();
    RaiseTeamAlarm(world, "T1");
    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();
}

TEST(SlowShutDown, AStartMeanwhileLeavesExactlyOneCopyRunning)
{
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    ASSERT_TRUE(HasAdvisedSink(world)) << world.Transcript();

    // The server no longer answers: the goodbye waits for its time-out.
    ASSERT_EQ(world.ServerControl({"delay", "600000"}), 0);
    world.Program().Signal(SIGTERM);
    ASSERT_TRUE(world.WaitForServerCommand("[exit()]")) << world.Transcript();
    // The ending copy no longer answers a later start.
    EXPECT_EQ(world.WindowState(), "");

    ChildProcess second;
    const std::string secondLog = world.Directory() + "/second.log";
    second.Start({world.ProgramPath(), "/DEBUG"}, world.Environment(), secondLog);

    const auto status = world.Program().WaitForExit(30s);
    ASSERT_TRUE(status.has_value()) << world.Transcript();
    EXPECT_EQ(*status, 0) << world.Transcript();
    ASSERT_EQ(world.ServerControl({"delay", "0"}), 0);

    // The second start waited for it and took over.
    EXPECT_TRUE(WaitUntil([&] { return !world.WindowState().empty(); }, 15s)) << ReadWholeFile(secondLog);
    EXPECT_TRUE(second.IsRunning()) << ReadWholeFile(secondLog);
    RaiseTeamAlarm(world, "T1");
    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript() << ReadWholeFile(secondLog);
    second.Stop();
}

TEST(SecondCloseSignal, EndsAHangingShutDownAtOnce)
{
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    ASSERT_TRUE(HasAdvisedSink(world)) << world.Transcript();

    ASSERT_EQ(world.ServerControl({"delay", "600000"}), 0);
    world.Program().Signal(SIGTERM);
    ASSERT_TRUE(world.WaitForServerCommand("[exit()]")) << world.Transcript();
    world.Program().Signal(SIGINT);

    // Well before the goodbye's time-out.
    const auto status = world.Program().WaitForExit(3s);
    ASSERT_TRUE(status.has_value()) << world.Transcript();
    EXPECT_EQ(*status, 128 + SIGINT);
    EXPECT_NE(world.ProgramLog().find("quorvel: close signal 02 again while shutting down; ending at once"),
              std::string::npos)
        << world.ProgramLog();
    ASSERT_EQ(world.ServerControl({"delay", "0"}), 0);
}

} // namespace
