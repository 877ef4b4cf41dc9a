// The program as a user meets it: the real quorvel binary, copied to a
// temporary directory with its profile beside it, against the simulated node,
// norvicaster-sim and a trace server on a private session bus.
#include "tests/e2e/ForwardedAlarm.h"
#include "tests/e2e/QuorvelWorld.h"

#include <csignal>
#include <gtest/gtest.h>
#include <ostream>

using namespace std::chrono_literals;

namespace {

using forwarded_alarm::ExpectedSend2;
using forwarded_alarm::RaiseAlarm;

WorldOptions Options(NodeKind node, int signMode = 0)
{
    return forwarded_alarm::ForwardingOptions<WorldOptions>(node, signMode);
}

std::string NodeName(const testing::TestParamInfo<NodeKind> &info)
{
    return info.param == NodeKind::IFix ? "iFIX" : "FIX32";
}

class AlarmRoad : public testing::TestWithParam<NodeKind>
{
};

TEST_P(AlarmRoad, AnAlarmInTheQueueArrivesAsOneSend2AtTheServer)
{
    QuorvelWorld world(Options(GetParam()));
    world.StartProgram();
    RaiseAlarm(world, GetParam(), "T1", "Level high");

    ASSERT_TRUE(world.WaitForServerCommand(ExpectedSend2(GetParam(), "T1", "Level high")))
        << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: Comming=1")) << world.Transcript();
}

TEST_P(AlarmRoad, AnAcknowledgementAtTheServerIsWrittenIntoBNalm)
{
    QuorvelWorld world(Options(GetParam()));
    world.StartProgram();
    RaiseAlarm(world, GetParam(), "T1", "Level high");
    ASSERT_TRUE(world.WaitForServerCommand(ExpectedSend2(GetParam(), "T1", "Level high")))
        << world.Transcript();
    std::string value;
    ASSERT_EQ(world.Fixsim({"get", "SCADA1", "T1", "B_NALM"}, &value), 0);
    ASSERT_EQ(value.substr(0, 1), "1");

    std::string output;
    ASSERT_EQ(world.ServerControl({"ack", "SCADA1|T1", "--by", "Smith"}, &output), 0) << output;

    const bool acknowledged = WaitUntil([&] {
        return world.Fixsim({"get", "SCADA1", "T1", "B_NALM"}, &value) == 0 && value.substr(0, 1) == "0";
    }, 15s);
    EXPECT_TRUE(acknowledged) << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: Sign Node=SCADA1, Tag=T1")) << world.Transcript();
}

INSTANTIATE_TEST_SUITE_P(Nodes, AlarmRoad, testing::Values(NodeKind::IFix, NodeKind::Fix32), NodeName);

struct SignModeCase
{
    const char *name;
    int mode;
    const char *command;
};

void PrintTo(const SignModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class AcknowledgementInTheNode : public testing::TestWithParam<SignModeCase>
{
};

TEST_P(AcknowledgementInTheNode, IsReportedToTheServerWhenTheNextRecordPasses)
{
    QuorvelWorld world(Options(NodeKind::IFix, GetParam().mode));
    world.StartProgram();
    RaiseAlarm(world, NodeKind::IFix, "T1", "Level high");
    ASSERT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T1", "Level high")))
        << world.Transcript();

    std::string output;
    ASSERT_EQ(world.Fixsim({"ack", "SCADA1", "T1"}, &output), 0) << output;
    // The sign step runs while records pass: the next alarm carries it.
    RaiseAlarm(world, NodeKind::IFix, "T2", "Pressure low");

    EXPECT_TRUE(world.WaitForServerCommand(GetParam().command)) << world.Transcript();
    EXPECT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T2", "Pressure low")))
        << world.Transcript();
}

const SignModeCase kSignModes[] = {
    {"AsAcknowledgement", 0, "[SignCid(SCADA1|T1)]"},
    {"AsDeletion", 1, "[AbortCid(SCADA1|T1)]"},
};

INSTANTIATE_TEST_SUITE_P(Modes, AcknowledgementInTheNode, testing::ValuesIn(kSignModes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GoingAlarm, IsForwardedWithTheGoingText)
{
    QuorvelWorld world(Options(NodeKind::IFix));
    world.StartProgram();
    std::string output;
    ASSERT_EQ(world.Fixsim({"clear", "AlarmUserQueue1", "SCADA1", "T3", "Level normal", "--area",
                            "Norvicaster.Team2", "--priority", "1"},
                           &output),
              0)
        << output;

    EXPECT_TRUE(world.WaitForServerCommand(
        "[send2(\"Team2\",\"GEHT SCADA1 T3 Level normal\",\"\",4,\"Quorvel\",\"SCADA1|T3\",)]"))
        << world.Transcript();
}

TEST(ShutDown, SigtermSaysExitToTheServerAndEndsWithZero)
{
    QuorvelWorld world(Options(NodeKind::IFix));
    world.StartProgram();
    ASSERT_TRUE(WaitUntil([&] {
        std::string sinks;
        return world.ServerControl({"sinks"}, &sinks) == 0 && sinks.find("no sinks") == std::string::npos;
    }, 15s)) << world.Transcript();

    world.Program().Signal(SIGTERM);
    const auto status = world.Program().WaitForExit(15s);

    ASSERT_TRUE(status.has_value()) << world.Transcript();
    EXPECT_EQ(*status, 0) << world.Transcript();
    const auto commands = world.ServerCommands();
    ASSERT_FALSE(commands.empty()) << world.Transcript();
    EXPECT_EQ(commands.back(), "[exit()]") << world.Transcript();
    EXPECT_NE(world.ServerLog().find("unadvise"), std::string::npos) << world.Transcript();
}

TEST(SingleInstance, ASecondStartHandsOverToTheFirstAndEndsWithZero)
{
    WorldOptions options = Options(NodeKind::IFix);
    options.programArguments = {"/HIDE", "/DEBUG"};
    QuorvelWorld world(options);
    world.StartProgram();
    ASSERT_TRUE(WaitUntil([&] {
        std::string sinks;
        return world.ServerControl({"sinks"}, &sinks) == 0 && sinks.find("no sinks") == std::string::npos;
    }, 15s)) << world.Transcript();
    ASSERT_TRUE(WaitUntil([&] { return world.WindowState().find("visible=0") != std::string::npos; }, 10s))
        << world.WindowState() << world.Transcript();

    std::string output;
    EXPECT_EQ(world.StartSecondCopy({"/DEBUG"}, &output), 0) << output;
    EXPECT_NE(world.WindowState().find("visible=1"), std::string::npos) << world.WindowState();

    // The first copy goes on: it still forwards, and only one sink is advised.
    EXPECT_TRUE(world.Program().IsRunning());
    RaiseAlarm(world, NodeKind::IFix, "T1", "Level high");
    EXPECT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T1", "Level high")))
        << world.Transcript();
    std::string sinks;
    world.ServerControl({"sinks"}, &sinks);
    EXPECT_EQ(std::count(sinks.begin(), sinks.end(), '\n'), 1) << sinks;
}

} // namespace

namespace {

TEST(SingleInstance, AStartWhileTheFirstCopyIsEndingTakesOverOnceItIsGone)
{
    QuorvelWorld world(Options(NodeKind::IFix));
    world.StartProgram();
    ASSERT_TRUE(WaitUntil([&] {
        std::string sinks;
        return world.ServerControl({"sinks"}, &sinks) == 0 && sinks.find("no sinks") == std::string::npos;
    }, 15s)) << world.Transcript();

    // The first copy's "[exit()]" waits two seconds for the server.
    ASSERT_EQ(world.ServerControl({"delay", "2000"}), 0);
    world.Program().Signal(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return world.WindowState().empty(); }, 5s));
    ChildProcess second;
    second.Start({world.ProgramPath(), "/DEBUG"}, world.Environment(), world.Directory() + "/second.log");

    ASSERT_TRUE(world.Program().WaitForExit(15s).has_value()) << world.Transcript();
    ASSERT_EQ(world.ServerControl({"delay", "0"}), 0);
    // The second start did not hand over to the ending copy: it runs on.
    EXPECT_TRUE(WaitUntil([&] { return !world.WindowState().empty(); }, 10s))
        << ReadWholeFile(world.Directory() + "/second.log");
    EXPECT_TRUE(second.IsRunning()) << ReadWholeFile(world.Directory() + "/second.log");
    second.Stop();
}

} // namespace
