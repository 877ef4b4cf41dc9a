// The Windows program as a user meets it: the real quorvel.exe copied to a
// temporary directory with a simulated node's DLLs and its profile beside it,
// against norvicaster-sim.exe (a COM local server), fixsim.exe and
// quorvel-trace.exe, under Wine with a display.
#include "tests/e2e/ForwardedAlarm.h"
#include "tests/e2e/NothingLostCases.h"
#include "tests/e2e/WholeProgramCases.h"
#include "tests/windows/e2e/WindowsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A piece that is not part of this tree yet makes the case skip, saying which.
#define SKIP_WITHOUT_PIECES(node) SKIP_WITHOUT(node, true)
#define SKIP_WITHOUT(node, needsServer)                                                                            \
    do {                                                                                                           \
        const std::string missing = Pieces().Missing(node, needsServer);                                           \
        if (!missing.empty())                                                                                      \
            GTEST_SKIP() << missing;                                                                               \
    } while (false)

using forwarded_alarm::ExpectedSend2;
using forwarded_alarm::RaiseAlarm;

WorldOptions Options(NodeKind node, int signMode = 0)
{
    return forwarded_alarm::ForwardingOptions<WorldOptions>(node, signMode);
}

using whole_program::BNalm;

// This system's lane of the cases both systems share.
template <NodeKind node> struct OnWindows
{
    using World = WindowsWorld;
    using Options = WorldOptions;
    static constexpr NodeKind kNode = node;
    static std::string Missing() { return Pieces().Missing(node); }
};

using BothNodes = ::testing::Types<OnWindows<NodeKind::IFix>, OnWindows<NodeKind::Fix32>>;
using IfixNode = ::testing::Types<OnWindows<NodeKind::IFix>>;

} // namespace

namespace whole_program {
INSTANTIATE_TYPED_TEST_SUITE_P(Windows, AlarmRoad, BothNodes, NodeName);
INSTANTIATE_TYPED_TEST_SUITE_P(Windows, AcknowledgementInTheNode, IfixNode, NodeName);
} // namespace whole_program

namespace nothing_lost {
INSTANTIATE_TYPED_TEST_SUITE_P(Windows, NothingLost, IfixNode, whole_program::NodeName);
} // namespace nothing_lost

namespace {

// A tag named with a Windows-1252 letter (\xC4, "A" with diaeresis) travels
// to the server in its call id and comes back in the server's event as
// UTF-16: the node is written with the tag's ANSI bytes again. The program
// announced itself to the node with its main window and withdraws with it.
TEST(ServerEventOnWindows, ACallIdWithAnsiLettersIsWrittenBackWithTheSameBytes)
{
    SKIP_WITHOUT_PIECES(NodeKind::IFix);
    const std::string tag = "T\xC4" "1";
    WindowsWorld world(Options(NodeKind::IFix));
    std::string output;
    ASSERT_EQ(world.Fixsim({"tag", "SCADA1", tag, "3"}, &output), 0) << output;
    world.StartProgram();
    const HWND window = world.ProgramWindow();
    ASSERT_NE(window, nullptr) << world.Transcript();
    const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(window));
    RaiseAlarm(world, NodeKind::IFix, tag, "Level high");
    ASSERT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, tag, "Level high"))) << world.Transcript();

    ASSERT_EQ(world.ServerControl({"ack", "SCADA1|" + tag, "--by", "Smith"}, &output), 0) << output;

    EXPECT_TRUE(WaitUntil([&] { return BNalm(world, tag) == "0"; }, 20s)) << world.Transcript();
    ASSERT_TRUE(world.AskProgramToClose());
    EXPECT_EQ(world.Program().WaitForExit(20s), std::optional<DWORD>(0)) << world.Transcript();
    const std::string calls = world.NodeCalls();
    EXPECT_NE(calls.find("EDA.DLL EdaWriteField SCADA1 " + tag + " B_NALM 0 65535"), std::string::npos) << calls;
    EXPECT_NE(calls.find("FIXTOOLS.DLL FixAnnounce " + handle + " 10 Quorvel"), std::string::npos) << calls;
    EXPECT_NE(calls.find("FIXTOOLS.DLL FixWithdraw " + handle + " Quorvel"), std::string::npos) << calls;
}

// The server fires its event while the program's send2 still waits for the
// reply: the event arrives on the program's one thread inside the call and
// acknowledges the very alarm being sent.
TEST(ServerEventOnWindows, ArrivesWhileCommandWaitsAndIsWrittenIntoBNalm)
{
    SKIP_WITHOUT_PIECES(NodeKind::IFix);
    WindowsWorld world(Options(NodeKind::IFix));
    world.StartProgram();
    ASSERT_TRUE(world.HasAdvisedSink()) << world.Transcript();
    std::string output;
    ASSERT_EQ(world.ServerControl({"ack", "SCADA1|T1", "--by", "Smith", "--on-next-command"}, &output), 0)
        << output;

    RaiseAlarm(world, NodeKind::IFix, "T1", "Level high");

    ASSERT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T1", "Level high"))) << world.Transcript();
    EXPECT_TRUE(WaitUntil([&] { return BNalm(world, "T1") == "0"; }, 20s)) << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: Sign Node=SCADA1, Tag=T1")) << world.Transcript();
    // The program goes on afterwards.
    RaiseAlarm(world, NodeKind::IFix, "T2", "Pressure low");
    EXPECT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T2", "Pressure low")))
        << world.Transcript();
}

// A backlog drains to a server that answers each command in a second: a
// settings change (a click on a check box of the window, which writes the
// profile) is answered within seconds, not after the whole drain.
TEST(DrainOnWindows, ASettingsChangeDuringADrainToASlowServerIsAnsweredWithinSeconds)
{
    SKIP_WITHOUT_PIECES(NodeKind::IFix);
    WindowsWorld world(Options(NodeKind::IFix));
    world.StartProgram();
    ASSERT_TRUE(world.HasAdvisedSink()) << world.Transcript();
    world.StopServer();
    for (int n = 1; n <= 40; ++n)
        RaiseAlarm(world, NodeKind::IFix, "T" + std::to_string(n), "Alarm");
    ASSERT_TRUE(world.WaitForTraceText("NORV: 40 alarms wait for the server", 60s))
        << world.Transcript();
    world.StartServer();
    std::string output;
    ASSERT_EQ(world.ServerControl({"delay", "1000"}, &output), 0) << output;
    ASSERT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T1", "Alarm"), 60s))
        << world.Transcript();

    const HWND window = world.ProgramWindow();
    ASSERT_NE(window, nullptr);
    // The check box "user text 1" (IDC_ADD_USER_TEXT1).
    const HWND box = GetDlgItem(window, 1013);
    ASSERT_NE(box, nullptr);
    std::vector<ULONGLONG> took;
    for (int click = 0; click < 6; ++click) {
        const ULONGLONG start = GetTickCount64();
        DWORD_PTR result = 0;
        ASSERT_NE(SendMessageTimeoutW(box, BM_CLICK, 0, 0, SMTO_NORMAL, 60000, &result), 0);
        took.push_back(GetTickCount64() - start);
        Sleep(700);
    }
    std::sort(took.begin(), took.end());
    std::printf("settings change answered in %llu ms (median), %llu ms at most\n",
                static_cast<unsigned long long>(took[took.size() / 2]),
                static_cast<unsigned long long>(took.back()));
    EXPECT_LT(took.back(), 5000u) << world.Transcript();
    // The drain goes on: the last alarm arrives too.
    EXPECT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T40", "Alarm"), 120s))
        << world.Transcript();
}

TEST(NoServerOnWindows, TheStatusLineSaysTheServerWasNotFound)
{
    SKIP_WITHOUT(NodeKind::IFix, false);
    WorldOptions options = Options(NodeKind::IFix);
    options.server = false;
    WindowsWorld world(options);
    world.StartProgram();
    ASSERT_NE(world.ProgramWindow(), nullptr) << world.Transcript();

    std::string status;
    const std::string expected = "Norvicaster nicht gefunden (0x80040154) ";
    EXPECT_TRUE(WaitUntil([&] {
        status = world.ControlText(1002);
        return status.rfind(expected, 0) == 0;
    }, 20s)) << "status line: \"" << status << "\"\n" << world.Transcript();
    // The program runs on without a server.
    EXPECT_TRUE(world.Program().IsRunning());
}

// 32-bit node libraries beside the 64-bit program: the node is not found,
// and the trace says why, though the program runs without /DEBUG.
TEST(NodeOfTheOtherBitnessOnWindows, TheTraceNamesTheLibraryAndTheProgramItNeeds)
{
    SKIP_WITHOUT_PIECES(NodeKind::IFix);
    if (Pieces().ifix32Node.empty())
        GTEST_SKIP()
            << "no 32-bit node DLLs: configure with QUORVEL_WINDOWS32_BUILD_DIR and make windows32";
    WorldOptions options = Options(NodeKind::IFix);
    options.thirtyTwoBitNode = true;
    options.programArguments = {};
    WindowsWorld world(options);
    world.StartProgram();
    ASSERT_NE(world.ProgramWindow(), nullptr) << world.Transcript();

    EXPECT_TRUE(world.WaitForTraceText("32-bit library: the 32-bit Quorvel is needed"))
        << world.Transcript();
    // The first library probed, where it was found, and the system's reason
    // (ERROR_BAD_EXE_FORMAT).
    const std::string trace = world.TraceLog();
    EXPECT_NE(trace.find("FIX: TASKREG.DLL ("), std::string::npos) << trace;
    EXPECT_NE(trace.find("\\TASKREG.DLL) cannot be loaded: "), std::string::npos) << trace;
    EXPECT_NE(trace.find("(193)"), std::string::npos) << trace;
    std::string status;
    EXPECT_TRUE(WaitUntil(
        [&] {
            status = world.ControlText(1002);
            return status == "iFIX nicht gefunden.";
        },
        20s))
        << "status line: \"" << status << "\"\n"
        << world.Transcript();
    EXPECT_TRUE(world.Program().IsRunning());
}

TEST(CloseRequestOnWindows, WmCloseSaysExitLastUnadvisesAndEndsWithZero)
{
    SKIP_WITHOUT_PIECES(NodeKind::IFix);
    WindowsWorld world(Options(NodeKind::IFix));
    world.StartProgram();
    ASSERT_NE(world.ProgramWindow(), nullptr) << world.Transcript();
    EXPECT_TRUE(world.HasAdvisedSink()) << world.Transcript();

    ASSERT_TRUE(world.AskProgramToClose());
    const auto code = world.Program().WaitForExit(20s);

    ASSERT_TRUE(code.has_value()) << world.Transcript();
    EXPECT_EQ(*code, 0u) << world.Transcript();
    const std::vector<std::string> commands = world.ServerCommands();
    ASSERT_FALSE(commands.empty()) << world.Transcript();
    EXPECT_EQ(commands.back(), "[exit()]") << world.Transcript();
    EXPECT_NE(world.ServerLog().find("unadvise from object"), std::string::npos) << world.Transcript();
    std::string sinks;
    EXPECT_EQ(world.ServerControl({"sinks"}, &sinks), 0);
    EXPECT_NE(sinks.find("no sinks"), std::string::npos) << sinks;
}

TEST(SingleInstanceOnWindows, ASecondStartShowsTheFirstCopyAndEnds)
{
    SKIP_WITHOUT_PIECES(NodeKind::IFix);
    WorldOptions options = Options(NodeKind::IFix);
    options.programArguments = {"/HIDE", "/DEBUG"};
    WindowsWorld world(options);
    world.StartProgram();
    const HWND window = world.ProgramWindow();
    ASSERT_NE(window, nullptr) << world.Transcript();
    // Set up completely: the window is filled and the sink advised.
    EXPECT_TRUE(world.HasAdvisedSink()) << world.Transcript();
    EXPECT_FALSE(IsWindowVisible(window));

    EXPECT_EQ(world.StartSecondCopy({"/DEBUG"}), 0) << world.Transcript();
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, 10s)) << world.Transcript();
    EXPECT_FALSE(IsIconic(window));

    // The first copy goes on alone: it still forwards, one sink is advised.
    EXPECT_TRUE(world.Program().IsRunning());
    EXPECT_EQ(ProcessesNamed("quorvel.exe").size(), 1u);
    RaiseAlarm(world, NodeKind::IFix, "T1", "Level high");
    EXPECT_TRUE(world.WaitForServerCommand(ExpectedSend2(NodeKind::IFix, "T1", "Level high")))
        << world.Transcript();
    std::string sinks;
    world.ServerControl({"sinks"}, &sinks);
    EXPECT_EQ(std::count(sinks.begin(), sinks.end(), '\n'), 1) << sinks;
}

} // namespace
