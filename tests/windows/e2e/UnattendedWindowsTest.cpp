// Unattended for months, on Windows: a node whose runtime starts after the
// program is found, one that stops and starts again is let go and found
// again, two starts at once leave one copy, and the end of the session ends
// the process within seconds, also while a command waits for a server that
// hangs.
#include "tests/e2e/ForwardedAlarm.h"
#include "tests/windows/e2e/WindowsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

namespace {

#define SKIP_WITHOUT_PIECES()                                                                      \
    do {                                                                                           \
        const std::string missing = Pieces().Missing(NodeKind::IFix);                              \
        if (!missing.empty())                                                                      \
            GTEST_SKIP() << missing;                                                               \
    } while (false)

using forwarded_alarm::ExpectedSend2;
using forwarded_alarm::RaiseAlarm;

std::size_t Count(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

WorldOptions Options()
{
    return forwarded_alarm::ForwardingOptions<WorldOptions>(NodeKind::IFix, 0);
}

// The program looks for a missing node every two seconds.
class ShortNodeSearch
{
public:
    ShortNodeSearch() { SetEnvironmentVariableA("QUORVEL_NODE_SEARCH_SECONDS", "2"); }
    ~ShortNodeSearch() { SetEnvironmentVariableA("QUORVEL_NODE_SEARCH_SECONDS", nullptr); }
};

TEST(NodeStartsLaterOnWindows, ItIsFoundAndItsAlarmsForwarded)
{
    SKIP_WITHOUT_PIECES();
    ShortNodeSearch search;
    WorldOptions options = Options();
    options.nodeAtStart = false;
    WindowsWorld world(options);
    world.StartProgram();
    ASSERT_TRUE(world.WaitForTraceText("FIX: looking for the node again every 2 s"))
        << world.Transcript();
    EXPECT_NE(world.TraceLog().find("FIX: TASKREG.DLL not found: "), std::string::npos)
        << world.Transcript();
    EXPECT_EQ(world.ControlText(1002), "iFIX nicht gefunden.");
    RaiseAlarm(world, NodeKind::IFix, "T1", "Level high");

    std::this_thread::sleep_for(30s);
    ASSERT_TRUE(world.Program().IsRunning());
    world.InstallNode();

    EXPECT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T1", "Level high")))
        << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: the node answers: iFIX 7.1")) << world.Transcript();
    EXPECT_EQ(Count(world.TraceLog(), "looking for the node again"), 1u) << world.Transcript();
}

TEST(NodeStopsAndStartsAgainOnWindows, ItIsLetGoFoundAgainAndNothingIsLost)
{
    SKIP_WITHOUT_PIECES();
    ShortNodeSearch search;
    WindowsWorld world(Options());
    world.StartProgram();
    RaiseAlarm(world, NodeKind::IFix, "T1", "Level high");
    ASSERT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T1", "Level high")))
        << world.Transcript();

    ASSERT_EQ(world.Fixsim({"fail", "1106", "--count", "1000000", "--op", "any"}), 0);
    ASSERT_TRUE(world.WaitForTraceText("FIX: the node is gone (RESULT 1106)"))
        << world.Transcript();
    EXPECT_TRUE(WaitUntil(
        [&] { return world.NodeCalls().find("VDBA.DLL unload") != std::string::npos; }, 10s))
        << world.Transcript();

    ASSERT_EQ(world.Fixsim({"fail", "--clear"}), 0);
    RaiseAlarm(world, NodeKind::IFix, "T2", "Pressure low");
    EXPECT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T2", "Pressure low")))
        << world.Transcript();
    const std::vector<std::string> commands = world.ServerCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(),
                         ExpectedSend2(NodeKind::IFix, "T1", "Level high")),
              1);
    EXPECT_EQ(Count(world.TraceLog(), "the node is gone"), 1u) << world.Transcript();
}

TEST(TwoStartsAtOnceOnWindows, OneCopyRuns)
{
    SKIP_WITHOUT_PIECES();
    WorldOptions options = Options();
    options.programArguments = {"/HIDE", "/DEBUG"};
    WindowsWorld world(options);
    // Started as close together as processes can be: none finds another's
    // window yet, so only the session's mutex can decide.
    WindowsChild others[3];
    world.StartProgram();
    for (WindowsChild &other : others)
        ASSERT_TRUE(other.Start(world.ProgramPath(), {"/HIDE"}, ""));

    const auto running = [&] {
        std::size_t count = world.Program().IsRunning() ? 1 : 0;
        for (const WindowsChild &other : others)
            count += other.IsRunning() ? 1 : 0;
        return count;
    };
    // All but one hand over to it and end, with exit code 0.
    EXPECT_TRUE(WaitUntil([&] { return running() == 1; }, 60s)) << world.Transcript();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(ProcessesNamed("quorvel.exe").size(), 1u);
    std::string sinks;
    world.ServerControl({"sinks"}, &sinks);
    EXPECT_EQ(std::count(sinks.begin(), sinks.end(), '\n'), 1) << sinks;
    for (WindowsChild &other : others) {
        if (!other.IsRunning()) {
            EXPECT_EQ(other.WaitForExit(1s), std::optional<DWORD>(0));
        }
    }
}

// The session ends: the window gets WM_ENDSESSION, and the process must be
// gone within seconds, with the orderly end made.
bool EndSession(WindowsWorld &world)
{
    const HWND window = world.ProgramWindow();
    DWORD_PTR ignored = 0;
    return window != nullptr
        && SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                               15000, &ignored)
        != 0;
}

TEST(SessionEndOnWindows, TheProcessEndsAfterTheOrderlyEnd)
{
    SKIP_WITHOUT_PIECES();
    WindowsWorld world(Options());
    world.StartProgram();
    ASSERT_TRUE(world.HasAdvisedSink()) << world.Transcript();

    ASSERT_TRUE(EndSession(world)) << world.Transcript();
    const auto code = world.Program().WaitForExit(5s);
    ASSERT_TRUE(code.has_value()) << "still running after the end of the session"
                                  << world.Transcript();
    EXPECT_EQ(*code, 0u);
    const std::vector<std::string> commands = world.ServerCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "[exit()]");
}

TEST(SessionEndOnWindows, WhileACommandWaitsForAServerThatHangs)
{
    SKIP_WITHOUT_PIECES();
    WindowsWorld world(Options());
    world.StartProgram();
    ASSERT_TRUE(world.HasAdvisedSink()) << world.Transcript();
    // Far beyond the command's deadline (5 s): a server that hangs.
    ASSERT_EQ(world.ServerControl({"delay", "15000"}), 0);
    RaiseAlarm(world, NodeKind::IFix, "T1", "Level high");
    // The command is out: the window waits for it in COM's modal loop.
    ASSERT_TRUE(world.WaitForTraceText("Tag=T1")) << world.Transcript();
    std::this_thread::sleep_for(1s);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(EndSession(world)) << world.Transcript();
    const auto code = world.Program().WaitForExit(10s);
    ASSERT_TRUE(code.has_value()) << "still running after the end of the session"
                                  << world.Transcript();
    // Ended, not crashed: the server the waiting call used was not freed
    // under it.
    EXPECT_EQ(*code, 0u) << world.Transcript();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The server answers its control again once the command it holds is done.
    EXPECT_TRUE(WaitUntil([&] { return world.ServerControl({"delay", "0"}) == 0; }, 40s));
}

} // namespace
