// Unattended for months, with real processes: a node whose runtime starts
// after the program is found, one that stops and starts again is let go and
// found again, two starts at once leave one copy, the service manager hears
// from every tick and nothing while one hangs, and a start after a kill says
// the last run did not end cleanly.
#include "tests/e2e/QuorvelWorld.h"
#include "tests/e2e/TeamAlarm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The world's environment for the program, changed as the case needs.
std::vector<std::string> ProgramEnvironment(const QuorvelWorld &world, bool nodeOnLibraryPath,
                                            const std::vector<std::string> &extra)
{
    std::vector<std::string> env;
    for (const std::string &entry : world.Environment()) {
        // Without the library path the dynamic loader does not find the simulated node's
        // libraries, which looks to the program like a node that is not there yet. rfind with
        // position 0 is a plain prefix test.
        if (nodeOnLibraryPath || entry.rfind("LD_LIBRARY_PATH=", 0) != 0)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

TEST(NodeStartsLater, ItIsFoundAndItsAlarmsForwarded)
{
    QuorvelWorld world(TeamAlarmOptions());
    // A process of the test's own, because world.StartProgram() offers no way to change the
    // environment. Its output goes to late.log and so is not part of Transcript().
    ChildProcess program;
    program.Start({world.ProgramPath(), "/DEBUG"},
                  ProgramEnvironment(world, false, {"QUORVEL_NODE_SEARCH_SECONDS=2"}),
                  world.Directory() + "/late.log", world.Directory());
    ASSERT_TRUE(world.WaitForTraceText("FIX: looking for the node again every 2 s"))
        << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: TASKREG.DLL not found: ")) << world.Transcript();
    // fixsim writes to the node's database without the program's help, so the alarm waits there
    // until the libraries can be loaded.
    RaiseTeamAlarm(world, "T1");

    // The node's runtime comes half a minute later: its libraries appear
    // where the program looks first.
    std::this_thread::sleep_for(30s);
    ASSERT_TRUE(program.IsRunning());
    // The program was copied into the world's own bin directory, so the libraries placed beside it
    // are seen by this world only.
    for (const auto &library : fs::directory_iterator(SIM_IFIX_DIR))
        fs::copy_file(library.path(),
                      fs::path(world.ProgramPath()).parent_path() / library.path().filename());

    // With a look every 2 s, the default wait of 15 s leaves room for several looks.
    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: the node answers: iFIX 7.1")) << world.Transcript();
    // Said once, not at every look.
    EXPECT_EQ(Count(world.TraceLog(), "looking for the node again"), 1u) << world.Transcript();
    program.Signal(SIGTERM);
    // WaitForExit gives an empty optional on a time-out, which is unequal to 0, so a program that
    // does not end fails here too.
    EXPECT_EQ(program.WaitForExit(20s), 0);
}

TEST(NodeStopsAndStartsAgain, ItIsLetGoFoundAgainAndNothingIsLost)
{
    QuorvelWorld world(TeamAlarmOptions());
    ChildProcess program;
    program.Start(
        {world.ProgramPath(), "/DEBUG"},
        ProgramEnvironment(world, true,
                           {"QUORVEL_NODE_SEARCH_SECONDS=2",
                            "QUORVEL_FIXSIM_CALL_LOG=" + world.Directory() + "/calls.log"}),
        world.Directory() + "/restart.log", world.Directory());
    RaiseTeamAlarm(world, "T1");
    ASSERT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();

    // The runtime stops: every call fails as on a node whose database is gone.
    ASSERT_EQ(world.Fixsim({"fail", "1106", "--count", "1000000", "--op", "any"}), 0);
    ASSERT_TRUE(world.WaitForTraceText("FIX: the node is gone (RESULT 1106)"))
        << world.Transcript();
    // Losing the node must also release its libraries; the unload entry in the call log is the
    // proof.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Count(ReadWholeFile(world.Directory() + "/calls.log"), "VDBA.DLL unload") >= 1;
        },
        10s));
    // Long enough for about three searches at 2 s each, so a message repeated at every search
    // would raise the count above one.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(Count(world.TraceLog(), "the node is gone"), 1u) << world.Transcript();

    // It starts again; an alarm raised now reaches the server once.
    ASSERT_EQ(world.Fixsim({"fail", "--clear"}), 0);
    RaiseTeamAlarm(world, "T2");
    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T2"))) << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: the node answers: iFIX 7.1")) << world.Transcript();
    const std::vector<std::string> commands = world.ServerCommands();
    // Exactly one, not at least one: finding the node again must not send the alarm from before
    // the stop a second time.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), TeamAlarmSend2("T1")), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), TeamAlarmSend2("T2")), 1);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0);
}

TEST(TwoStartsAtOnce, OneCopyRuns)
{
    QuorvelWorld world(TeamAlarmOptions());
    ChildProcess first;
    ChildProcess second;
    // Both copies get the same runtime directory, and with it the same single-instance socket,
    // which is what makes them rivals.
    const std::vector<std::string> env = ProgramEnvironment(world, true, {});
    first.Start({world.ProgramPath(), "/HIDE"}, env, world.Directory() + "/first.log",
                world.Directory());
    second.Start({world.ProgramPath(), "/HIDE"}, env, world.Directory() + "/second.log",
                 world.Directory());

    // One of them hands over and ends; the other serves, with one sink.
    ASSERT_TRUE(WaitUntil([&] { return !first.IsRunning() || !second.IsRunning(); }, 20s))
        << world.Transcript();
    // Either copy may win, so the roles are settled only now. Should both have ended, running
    // refers to the second, and the check that it still runs fails.
    ChildProcess &ended = first.IsRunning() ? second : first;
    ChildProcess &running = first.IsRunning() ? first : second;
    EXPECT_EQ(ended.WaitForExit(1s), 0);
    // Time for a copy that would end late to do so before the check.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(running.IsRunning());
    std::string sinks;
    ASSERT_EQ(world.ServerControl({"sinks"}, &sinks), 0);
    EXPECT_EQ(Count(sinks, "\n"), 1u) << sinks;
    running.Signal(SIGTERM);
    EXPECT_EQ(running.WaitForExit(20s), 0);
}

// The service manager's end of the notify socket, under an abstract name.
class FakeNotifySocket
{
public:
    // The leading @ is how NOTIFY_SOCKET marks an abstract name. The process id keeps test
    // processes running side by side apart.
    FakeNotifySocket() : m_name("@quorvel-e2e-notify-" + std::to_string(::getpid()))
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The first byte of sun_path stays zero, which makes the name abstract; the name follows
        // it without its @.
        std::memcpy(address.sun_path + 1, m_name.data() + 1, m_name.size() - 1);
        // The length has to be exact, since every byte within it belongs to an abstract name. The
        // @ is counted for the zero byte: a name of 24 characters takes 24 bytes of sun_path.
        // Passing the size of the whole structure would bind a different name, padded with zeros.
        bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_name.size()))
            == 0;
        // Makes recv return every 100 ms, so that the reader notices m_bStop even when no message
        // comes.
        timeval wait{0, 100 * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // Started last, when the socket is set up and the members it uses exist.
        m_reader = std::thread([this] { Read(); });
    }
    ~FakeNotifySocket()
    {
        // Flag, join, close, in this order: closing first could leave the reader on a descriptor
        // number that has been given to something else.
        m_bStop = true;
        m_reader.join();
        ::close(m_fd);
    }
    const std::string &Name() const { return m_name; }

    struct Message
    {
        // The time of arrival in the reader, on the steady clock, so a change of the system time
        // does not distort the gaps.
        std::chrono::steady_clock::time_point at;
        std::string state;
    };
    std::vector<Message> Messages()
    {
        // Returns a copy, so the caller can go through it while the reader goes on adding.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }

    // Checked by the test, as a constructor cannot use a fatal assertion.
    bool bound = false;

private:
    void Read()
    {
        while (!m_bStop) {
            char buffer[256];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            // A time-out and an empty datagram both lead back to the check of m_bStop.
            if (got <= 0)
                continue;
            // Taken only after recv has returned, so Messages() never waits for a datagram. Each
            // datagram is one message.
            std::lock_guard<std::mutex> lock(m_lock);
            m_messages.push_back({std::chrono::steady_clock::now(), std::string(buffer, got)});
        }
    }

    std::string m_name;
    int m_fd = -1;
    std::atomic<bool> m_bStop{false};
    std::mutex m_lock;
    std::vector<Message> m_messages;
    std::thread m_reader;
};

// The longest time between two pings after `from`.
std::chrono::milliseconds LongestGap(const std::vector<FakeNotifySocket::Message> &messages,
                                     std::size_t from)
{
    // Measures between neighbours, beginning with the message at index from: pings at 0 s, 1 s and
    // 6 s give 5000 ms. Fewer than two messages from there on give zero.
    std::chrono::milliseconds longest{0};
    for (std::size_t i = from + 1; i < messages.size(); ++i)
        longest = std::max(longest,
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               messages[i].at - messages[i - 1].at));
    return longest;
}

TEST(Watchdog, APingATickAndNoneWhileThePollHangs)
{
    // Bound before the program starts, or its first message would find no receiver; declared
    // first, it also outlives the program.
    FakeNotifySocket manager;
    ASSERT_TRUE(manager.bound);
    QuorvelWorld world(TeamAlarmOptions());
    ChildProcess program;
    program.Start({world.ProgramPath(), "/DEBUG"},
                  ProgramEnvironment(world, true, {"NOTIFY_SOCKET=" + manager.Name()}),
                  world.Directory() + "/watchdog.log", world.Directory());
    // Six messages are READY and five pings, which leaves four gaps to measure.
    ASSERT_TRUE(WaitUntil([&] { return manager.Messages().size() >= 6; }, 20s))
        << world.Transcript();
    std::vector<FakeNotifySocket::Message> messages = manager.Messages();
    EXPECT_EQ(messages[0].state, "READY=1");
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].state, "WATCHDOG=1");
    // Starts at index 1 to leave out the time between READY and the first ping, which belongs to
    // the start-up.
    EXPECT_LT(LongestGap(messages, 1), 2500ms) << "a ping a second";

    // A server that takes its time holds the poll in its command for up to
    // the command's deadline: no ping meanwhile.
    ASSERT_EQ(world.ServerControl({"delay", "20000"}), 0);
    // The index the next ping will get, so the earlier, regular pings stay out of the second
    // measurement.
    const std::size_t before = manager.Messages().size();
    RaiseTeamAlarm(world, "T1");
    ASSERT_TRUE(world.WaitForTraceText("Tag=T1")) << world.Transcript();
    // Twice the gap asked for below, so the silence has time to show before the delay is lifted.
    std::this_thread::sleep_for(8s);
    ASSERT_EQ(world.ServerControl({"delay", "0"}), 0);
    std::this_thread::sleep_for(3s);
    messages = manager.Messages();
    EXPECT_GE(LongestGap(messages, before), 4000ms);
    EXPECT_GT(messages.size(), before + 2) << "the pings come back once the poll goes on";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    EXPECT_EQ(manager.Messages().back().state, "STOPPING=1");
}

TEST(UncleanEnd, TheNextStartSaysSo)
{
    // Without a server the alarm cannot be handed over, so it is still waiting when the program is
    // killed.
    QuorvelWorld world(TeamAlarmOptions(false));
    world.StartProgram();
    RaiseTeamAlarm(world, "T1");
    ASSERT_TRUE(world.WaitForTraceText("Tag=T1")) << world.Transcript();
    // Gives the program time to get the waiting alarm into the journal, from which the next start
    // replays it.
    std::this_thread::sleep_for(1s);
    // SIGKILL cannot be caught, so the program has no chance to record an orderly end.
    world.Program().Signal(SIGKILL);
    ASSERT_TRUE(world.Program().WaitForExit(5s).has_value());

    world.StartServer();
    world.StartProgram();
    EXPECT_TRUE(world.WaitForTraceText("JOURNAL: the last run did not end cleanly; 1 waiting "
                                       "records replayed from the journal"))
        << world.Transcript();
    EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();

    // An orderly end leaves nothing to say at the next start.
    world.Program().Signal(SIGTERM);
    ASSERT_EQ(world.Program().WaitForExit(20s), 0);
    world.StartProgram();
    ASSERT_TRUE(HasAdvisedSink(world)) << world.Transcript();
    std::this_thread::sleep_for(2s);
    // The trace server ran on through all three starts, so the line from the second start is still
    // in its log: one is the expected count, and two would mean the third start had complained as
    // well.
    EXPECT_EQ(Count(world.TraceLog(), "did not end cleanly"), 1u) << world.Transcript();
}

} // namespace
