// Faults of the outside world, with real processes: the program must go on
// polling, never crash, and say what it can in its status line and trace.
#include "tests/e2e/QuorvelWorld.h"
#include "tests/e2e/TeamAlarm.h"
#include "tests/support/TempDirectory.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

TEST(PagingServerKilled, PollingGoesOnAndARestartedProgramConnectsAgain)
{
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    RaiseTeamAlarm(world, "T1");
    ASSERT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();

    world.Server().Signal(SIGKILL);
    ASSERT_TRUE(world.Server().WaitForExit(5s).has_value());

    // Alarms keep being taken although no server takes them: they wait, and
    // the trace says how many.
    RaiseTeamAlarm(world, "T2");
    ASSERT_TRUE(world.WaitForTraceText("Tag=T2")) << world.Transcript();
    RaiseTeamAlarm(world, "T3");
    ASSERT_TRUE(world.WaitForTraceText("NORV: 2 alarms wait for the server")) << world.Transcript();
    EXPECT_TRUE(world.Program().IsRunning()) << world.Transcript();

    // Shut-down with the server gone still ends cleanly.
    world.Program().Signal(SIGTERM);
    const auto status = world.Program().WaitForExit(20s);
    ASSERT_TRUE(status.has_value()) << world.Transcript();
    EXPECT_EQ(*status, 0) << world.Transcript();

    // The waiting alarms went into the journal: the next run hands them over
    // first.
    world.StartServer();
    world.StartProgram();
    RaiseTeamAlarm(world, "T4");
    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T4"))) << world.Transcript();
    const std::vector<std::string> commands = world.ServerCommands();
    const auto at = [&](const std::string &tag) {
        return std::find(commands.begin(), commands.end(), TeamAlarmSend2(tag)) - commands.begin();
    };
    EXPECT_LT(at("T2"), at("T3")) << world.Transcript();
    EXPECT_LT(at("T3"), at("T4")) << world.Transcript();
}

TEST(TraceServerStopsReading, AlarmsStillReachThePagingServer)
{
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    RaiseTeamAlarm(world, "T1");
    ASSERT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();

    world.TraceServer().Signal(SIGSTOP);
    for (const char *tag : {"T2", "T3", "T4"})
        RaiseTeamAlarm(world, tag);

    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T4"), 20s)) << world.Transcript();
    EXPECT_TRUE(world.Program().IsRunning());
    world.TraceServer().Signal(SIGCONT);
}

TEST(NodeOperationFails, ItsStatusTextReachesTheStatusLineAndPollingGoesOn)
{
    QuorvelWorld world(TeamAlarmOptions());
    std::string output;
    ASSERT_EQ(world.Fixsim({"status-text", "1234", "Simulierter Knotenfehler"}, &output), 0) << output;
    world.StartProgram();
    ASSERT_TRUE(HasAdvisedSink(world)) << world.Transcript();

    ASSERT_EQ(world.Fixsim({"fail", "1234", "--count", "3", "--op", "take"}, &output), 0) << output;
    EXPECT_TRUE(world.WaitForTraceText("FIX: RESULT 1234: Simulierter Knotenfehler")) << world.Transcript();

    RaiseTeamAlarm(world, "T1");
    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();
}

TEST(ProfileDirectoryNotWritable, TheProgramRunsOnItsStoredSettings)
{
    QuorvelWorld world(TeamAlarmOptions());
    const std::string bin = std::filesystem::path(world.ProgramPath()).parent_path();
    chmod(world.ProfilePath().c_str(), 0444);
    chmod(bin.c_str(), 0555);
    const std::string before = ReadWholeFile(world.ProfilePath());

    // Root may write anywhere, so as root the program runs as nobody; it then
    // has neither bus nor trace server, and only the node is there for it.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        chown(world.Directory().c_str(), 65534, 65534);
        chmod(world.Directory().c_str(), 0777);
        chmod((world.Directory() + "/node.db").c_str(), 0666);
        chmod((world.Directory() + "/run").c_str(), 0777);
    }
    world.StartProgram(asRoot ? 65534 : -1);

    if (asRoot) {
        // Let it detect the node and poll a few times.
        EXPECT_FALSE(world.Program().WaitForExit(4s).has_value()) << world.Transcript();
    } else {
        RaiseTeamAlarm(world, "T1");
        EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();
    }
    EXPECT_TRUE(world.Program().IsRunning()) << world.Transcript();
    EXPECT_EQ(ReadWholeFile(world.ProfilePath()), before);
    world.Program().Signal(SIGTERM);
    const auto status = world.Program().WaitForExit(15s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << world.Transcript();
}

} // namespace

namespace {

// The profile as the program reads it back: every key the user changed is
// there with a value it could have written (a change of the group writes
// only the keys that changed).
void ExpectReadableProfile(const std::string &path, int round)
{
    const std::string text = ReadWholeFile(path);
    ASSERT_FALSE(text.empty()) << "round " << round;
    ASSERT_EQ(text.back(), '\n') << "round " << round << ": cut off:\n" << text;
    for (const char *entry : {"[Messages]", "\nAddNode=", "\nTxtComming=", "\nTxtLoLo="}) {
        EXPECT_NE(text.find(entry), std::string::npos) << "round " << round << ": no " << entry << " in\n" << text;
    }
    const auto node = text.find("\nAddNode=");
    ASSERT_NE(node, std::string::npos);
    const char value = text[node + 9];
    EXPECT_TRUE(value == '0' || value == '1') << "round " << round << ":\n" << text;
}

TEST(ProgramKilledWhileWritingSettings, LeavesAReadableProfile)
{
    const TempDirectory tempDir("quorvel-kill");
    const std::string dir = tempDir.Path();
    const std::string program = dir + "/quorvel";
    const std::string profile = program + ".cfg";
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen", "HOME=" + dir,
                                    "QUORVEL_PIPE_DIR=" + dir};
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char *value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }

    for (int round = 0; round < 12; ++round) {
        ChildProcess writer;
        const std::string log = dir + "/writer.log";
        std::filesystem::remove(log);
        writer.Start({SETTINGS_WRITER_BIN, program}, env, log);
        ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(log).find("writing") != std::string::npos; }, 20s))
            << ReadWholeFile(log);
        // Somewhere in the middle of the stream of writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 37 * round));
        writer.Signal(SIGKILL);
        ASSERT_TRUE(writer.WaitForExit(5s).has_value());
        ExpectReadableProfile(profile, round);
    }
}

} // namespace
