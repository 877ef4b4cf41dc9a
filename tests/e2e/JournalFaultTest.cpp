// The journal with real processes: the program or the paging server killed
// at random moments while alarms keep coming; every alarm reaches the server
// at least once, in the order raised, and an alarm sent twice is one that was
// in flight at a kill. Acknowledgements travel both ways across a restart,
// and a damaged journal is set aside without holding up the next alarm.
#include "journal/JournalFormat.h"
#include "tests/e2e/AtLeastOnce.h"
#include "tests/e2e/QuorvelWorld.h"
#include "tests/e2e/TeamAlarm.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The one journal of a world's program, once a run has made it: in the
// user's state folder (HOME is the world's).
std::string JournalPath(QuorvelWorld &world)
{
    const auto journals = std::filesystem::path(world.Directory()) / ".local" / "state" / "quorvel";
    for (const auto &entry : std::filesystem::directory_iterator(journals)) {
        if (entry.path().extension() == ".journal")
            return entry.path().string();
    }
    return {};
}

using at_least_once::AlarmTag;

constexpr int kAlarms = 200;
constexpr int kKills = 20;

// The call ids in the order the server received their send2, from its log,
// which outlives every restart of the server.
std::vector<std::string> Send2CallIds(const QuorvelWorld &world)
{
    std::vector<std::string> ids;
    std::istringstream log(world.ServerLog());
    std::string line;
    const std::string start = "send2 SCADA1|";
    while (std::getline(log, line)) {
        const auto at = line.find(start);
        if (at == std::string::npos)
            continue;
        const auto end = line.find(" -> open", at);
        if (end != std::string::npos)
            ids.push_back(line.substr(at + 6, end - at - 6));
    }
    return ids;
}

enum class Victim
{
    Program,
    PagingServer,
};

void KillAndRestart(QuorvelWorld &world, Victim victim)
{
    ChildProcess &process = victim == Victim::Program ? world.Program() : world.Server();
    process.Signal(SIGKILL);
    ASSERT_TRUE(process.WaitForExit(10s).has_value());
    if (victim == Victim::Program)
        world.StartProgram();
    else
        world.StartServer();
}

// takeDelayMs: how late the node answers each read of its queue.
void RaiseAlarmsThroughKills(Victim victim, int takeDelayMs = 0, int alarms = kAlarms,
                             int kills = kKills)
{
    WorldOptions options = TeamAlarmOptions();
    if (takeDelayMs > 0)
        options.environment.push_back("QUORVEL_FIXSIM_TAKE_DELAY_MS="
                                      + std::to_string(takeDelayMs));
    QuorvelWorld world(options);
    world.StartProgram();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 1500);

    int raised = 0;
    for (int kill = 0; kill < kills; ++kill) {
        for (int i = 0; i < alarms / kills; ++i)
            RaiseTeamAlarm(world, AlarmTag(++raised));
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        KillAndRestart(world, victim);
    }

    const std::string last = "SCADA1|" + AlarmTag(alarms);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto ids = Send2CallIds(world);
            return std::find(ids.begin(), ids.end(), last) != ids.end();
        },
        60s))
        << world.Transcript();

    at_least_once::ExpectEveryAlarmAtLeastOnce(Send2CallIds(world), alarms, kills,
                                               world.Transcript());
    EXPECT_TRUE(world.Program().IsRunning()) << world.Transcript();
}

TEST(JournalFault, ProgramKilledAtRandomMomentsLosesNoAlarm)
{
    RaiseAlarmsThroughKills(Victim::Program);
}

// A node that answers each read in 150 ms: a kill lands between the takes
// of a tick, after some of its items have left the node.
TEST(JournalFault, ProgramKilledBetweenTheSlowTakesOfATickLosesNoAlarm)
{
    RaiseAlarmsThroughKills(Victim::Program, 150, 100, 10);
}

TEST(JournalFault, PagingServerKilledAtRandomMomentsLosesNoAlarm)
{
    RaiseAlarmsThroughKills(Victim::PagingServer);
}

void KillProgram(QuorvelWorld &world)
{
    world.Program().Signal(SIGKILL);
    ASSERT_TRUE(world.Program().WaitForExit(10s).has_value());
}

TEST(JournalFault, AlarmAcknowledgedInTheNodeWhileTheProgramIsDownIsReported)
{
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    RaiseTeamAlarm(world, "T1");
    ASSERT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();
    KillProgram(world);

    std::string output;
    ASSERT_EQ(world.Fixsim({"ack", "SCADA1", "T1"}, &output), 0) << output;
    world.StartProgram();

    // No further alarm needed: the restored open call is looked at.
    EXPECT_TRUE(world.WaitForServerCommand("[SignCid(SCADA1|T1)]")) << world.Transcript();
}

TEST(JournalFault, CallSignedForACallOpenedBeforeARestartReachesTheNode)
{
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    RaiseTeamAlarm(world, "T1");
    ASSERT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T1"))) << world.Transcript();
    KillProgram(world);
    // The server forgets the sink of the program that died.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::string sinks;
            return world.ServerControl({"sinks"}, &sinks) == 0
                && sinks.find("no sinks") != std::string::npos;
        },
        15s))
        << world.Transcript();
    world.StartProgram();
    ASSERT_TRUE(HasAdvisedSink(world)) << world.Transcript();
    // The sink is advised before the node is found: a second alarm that
    // arrives shows the node is there to be written.
    RaiseTeamAlarm(world, "T2");
    ASSERT_TRUE(world.WaitForServerCommand(TeamAlarmSend2("T2"))) << world.Transcript();

    std::string output;
    ASSERT_EQ(world.ServerControl({"ack", "SCADA1|T1", "--by", "Smith"}, &output), 0) << output;
    std::string value;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return world.Fixsim({"get", "SCADA1", "T1", "B_NALM"}, &value) == 0
                && value.substr(0, 1) == "0";
        },
        15s))
        << world.Transcript();
}

TEST(JournalFault, DamagedJournalOfEachKindIsSetAsideAndTheNextAlarmIsForwarded)
{
    struct Damage
    {
        const char *name;
        void (*apply)(const std::string &path);
    };
    const Damage damages[] = {
        {"cut",
         [](const std::string &path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
         }},
        {"damaged",
         [](const std::string &path) {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(20);
             file.put('\x5A');
         }},
        {"foreign",
         [](const std::string &path) {
             std::ofstream(path, std::ios::binary | std::ios::trunc) << "[x]\n";
         }},
    };
    int number = 0;
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        QuorvelWorld world(TeamAlarmOptions());
        world.StartProgram();
        const std::string tag = "D" + std::to_string(++number);
        RaiseTeamAlarm(world, tag);
        ASSERT_TRUE(world.WaitForServerCommand(TeamAlarmSend2(tag))) << world.Transcript();
        KillProgram(world);

        const std::string path = JournalPath(world);
        ASSERT_FALSE(path.empty()) << world.Transcript();
        damage.apply(path);

        world.StartProgram();
        EXPECT_TRUE(world.WaitForTraceText("set aside as " + path + ".damaged"))
            << world.Transcript();
        RaiseTeamAlarm(world, tag + "N");
        EXPECT_TRUE(world.WaitForServerCommand(TeamAlarmSend2(tag + "N"))) << world.Transcript();
        EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
    }
}

// A damaged journal with many waiting records, and starts killed while they
// set it aside: the next start that lives forwards them all.
TEST(JournalFault, StartsKilledWhileSettingADamagedJournalAsideLoseNoAlarm)
{
    constexpr int kWaiting = 1000;
    constexpr int kStarts = 15;
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    ASSERT_TRUE(HasAdvisedSink(world)) << world.Transcript();
    KillProgram(world);
    const std::string path = JournalPath(world);
    ASSERT_FALSE(path.empty()) << world.Transcript();

    std::string bytes = journal::EncodeHeader();
    for (int number = 1; number <= kWaiting; ++number) {
        journal::JournalEntry entry;
        entry.kind = journal::EntryKind::Taken;
        entry.nSequence = static_cast<std::uint64_t>(number);
        entry.record.m_bComming = true;
        entry.record.m_nPriority = 3;
        entry.record.m_nState = -1;
        entry.record.m_strArea = "Norvicaster.Team1";
        entry.record.m_strNode = "SCADA1";
        entry.record.m_strTag = "W" + std::to_string(number);
        entry.record.m_strText = "Alarm " + entry.record.m_strTag;
        bytes += journal::EncodeEntry(entry);
    }
    bytes += "damage behind the last whole entry";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    // Nothing is handed over meanwhile: each start only reads and sets aside,
    // and is killed the moment a copy set aside shows, before or while the
    // journal is written anew.
    world.Server().Signal(SIGKILL);
    ASSERT_TRUE(world.Server().WaitForExit(10s).has_value());
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const auto setAside = [&] {
        int count = 0;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            count += entry.path().filename().string().find(".damaged") != std::string::npos;
        return count;
    };
    for (int start = 0; start < kStarts; ++start) {
        const int before = setAside();
        world.StartProgram();
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (setAside() == before && std::chrono::steady_clock::now() < end) {}
        KillProgram(world);
    }

    world.StartServer();
    world.StartProgram();
    const std::string last = "SCADA1|W" + std::to_string(kWaiting);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto ids = Send2CallIds(world);
            return std::find(ids.begin(), ids.end(), last) != ids.end();
        },
        90s))
        << world.Transcript();
    const std::vector<std::string> ids = Send2CallIds(world);
    const std::set<std::string> arrived(ids.begin(), ids.end());
    for (int number = 1; number <= kWaiting; ++number)
        EXPECT_EQ(arrived.count("SCADA1|W" + std::to_string(number)), 1u) << number;
}

} // namespace
