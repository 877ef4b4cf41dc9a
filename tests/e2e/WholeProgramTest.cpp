// The program as a user meets it: the real quorvel binary, copied to a
// temporary directory with its profile beside it, against the simulated node,
// norvicaster-sim and a trace server on a private session bus.
#include "tests/e2e/ForwardedAlarm.h"
#include "tests/e2e/NothingLostCases.h"
#include "tests/e2e/QuorvelWorld.h"
#include "tests/e2e/WholeProgramCases.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using forwarded_alarm::ExpectedSend2;
using forwarded_alarm::RaiseAlarm;

// The tests in this file leave signMode at 0, the mode in which the shared cases expect an
// acknowledgement in the node to reach the server as SignCid; with 1 they expect AbortCid.
WorldOptions Options(NodeKind node, int signMode = 0)
{
    return forwarded_alarm::ForwardingOptions<WorldOptions>(node, signMode);
}

// This system's lane of the cases both systems share.
template <NodeKind node> struct OnLinux
{
    using World = QuorvelWorld;
    using Options = WorldOptions;
    // Has to stay a static constexpr member: the shared cases copy it into constexpr locals, and
    // NodeName takes its type and value to name the instantiation.
    static constexpr NodeKind kNode = node;
    static std::string Missing() { return {}; }
};

using BothNodes = ::testing::Types<OnLinux<NodeKind::IFix>, OnLinux<NodeKind::Fix32>>;
using IfixNode = ::testing::Types<OnLinux<NodeKind::IFix>>;

} // namespace

namespace whole_program {
// The instantiation has to stand in the namespace that declares the suite, because the macro looks
// up the suite's generated names there.
INSTANTIATE_TYPED_TEST_SUITE_P(Nodes, AlarmRoad, BothNodes, NodeName);
INSTANTIATE_TYPED_TEST_SUITE_P(Nodes, AcknowledgementInTheNode, IfixNode, NodeName);
} // namespace whole_program

namespace nothing_lost {
INSTANTIATE_TYPED_TEST_SUITE_P(Nodes, NothingLost, IfixNode, whole_program::NodeName);
} // namespace nothing_lost

namespace {

// The counterpart of a raised alarm: fixsim's "clear" queues the going record, which has to reach
// the server as a send2 whose text begins with GEHT.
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

    // Of the area Norvicaster.Team2 just Team2 arrives, as the first argument. The last argument
    // joins node and tag with "|", the form in which SignCid and AbortCid name a call.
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
        // Both conditions count: a control command that fails may leave text without "no sinks",
        // which would pass for an advised sink. Signalling before the program has advised would
        // leave no "unadvise" to find in the log.
        return world.ServerControl({"sinks"}, &sinks) == 0 && sinks.find("no sinks") == std::string::npos;
    }, 15s)) << world.Transcript();

    world.Program().Signal(SIGTERM);
    const auto status = world.Program().WaitForExit(15s);

    // WaitForExit gives an empty result when the 15 seconds run out, so this has to be asserted
    // before the status is dereferenced.
    ASSERT_TRUE(status.has_value()) << world.Transcript();
    EXPECT_EQ(*status, 0) << world.Transcript();
    const auto commands = world.ServerCommands();
    ASSERT_FALSE(commands.empty()) << world.Transcript();
    // The exit command has to be the last one, so a command sent after it fails the test as well.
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
    // The window must first be seen hidden, as /HIDE asks. Otherwise visible=1 further down would
    // not prove that the second start brought it up.
    ASSERT_TRUE(WaitUntil([&] { return world.WindowState().find("visible=0") != std::string::npos; }, 10s))
        << world.WindowState() << world.Transcript();

    std::string output;
    EXPECT_EQ(world.StartSecondCopy({"/DEBUG"}, &output), 0) << output;
    // Read once, without waiting: the window has to be visible by the time the second start has
    // returned.
    EXPECT_NE(world.WindowState().find("visible=1"), std::string::npos) << world.WindowState();

    // The first copy goes on: it still forwards, and only one sink is advised.
    EXPECT_TRUE(world.Program().IsRunning());
    RaiseAlarm(world, NodeKind::IFix, "T1", "Level high");
    EXPECT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T1", "Level high")))
        << world.Transcript();
    std::string sinks;
    world.ServerControl({"sinks"}, &sinks);
    // The server lists one sink per line, so a single line break means one sink; a second would
    // show that the second copy had advised its own.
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
    // An empty window state while the delayed exit command still holds the process is the moment
    // under test: the first copy is running but has no window left to hand over to.
    ASSERT_TRUE(WaitUntil([&] { return world.WindowState().empty(); }, 5s));
    ChildProcess second;
    // Started as a child of its own, with its own log, because this copy is expected to keep
    // running instead of returning an exit status as in the test above.
    second.Start({world.ProgramPath(), "/DEBUG"}, world.Environment(), world.Directory() + "/second.log");

    ASSERT_TRUE(world.Program().WaitForExit(15s).has_value()) << world.Transcript();
    // The delay is lifted so that the server no longer holds up the commands of the second copy.
    ASSERT_EQ(world.ServerControl({"delay", "0"}), 0);
    // The second start did not hand over to the ending copy: it runs on.
    EXPECT_TRUE(WaitUntil([&] { return !world.WindowState().empty(); }, 10s))
        << ReadWholeFile(world.Directory() + "/second.log");
    // A window alone is not enough: the process behind it must still be alive, since a copy that
    // handed over would have ended with zero.
    EXPECT_TRUE(second.IsRunning()) << ReadWholeFile(world.Directory() + "/second.log");
    second.Stop();
}

} // namespace
