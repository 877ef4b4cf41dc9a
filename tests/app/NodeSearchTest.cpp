// Unattended for months: a node that comes after the program is found, one
// that goes away is let go and found again with nothing taken lost, a timer
// that cannot be started is said and tried again, the service manager hears
// from every tick, and a start after an unclean end says so once.
#include "platform/ServiceManager.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/RecordingSystemLog.h"

#include <gmock/gmock.h>

#include <algorithm>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

constexpr int kNodeGone = 1106;

class RecordingServiceManager : public platform::IServiceManager
{
public:
    bool Notify(const std::string &state) override
    {
        states.push_back(state);
        return true;
    }
    long Count(const std::string &state) const
    {
        return std::count(states.begin(), states.end(), state);
    }
    std::vector<std::string> states;
};

class NodeSearchTest : public DialogTest
{
protected:
    NodeSearchTest()
    {
        events = &reporter;
        serviceManager = &manager;
    }

    // Set up without a server, then one tick takes an alarm of each tag:
    // they wait in the journal.
    void TakeWithoutServer(std::initializer_list<const char *> tags)
    {
        servers.createResult = REGDB_E_CLASSNOTREG;
        Open();
        host.Advance(100);
        for (const char *tag : tags)
            node.AddItem({Alarm(tag)});
        host.Advance(1000);
        ASSERT_TRUE(servers.Commands().empty());
    }

    std::size_t Loads() const { return node.CallsStartingWith("Load").size(); }
    std::size_t Unloads() const { return node.CallsStartingWith("Unload").size(); }
    std::vector<std::string> Printed() const
    {
        std::vector<std::string> printed;
        for (const std::string &event : trace.events) {
            if (event.rfind("print ", 0) == 0)
                printed.push_back(event.substr(6));
        }
        return printed;
    }

    RecordingSystemLog log;
    CEventReporter reporter{log, [this] { return static_cast<std::uint32_t>(host.Now()); }};
    RecordingServiceManager manager;
};

TEST_F(NodeSearchTest, ANodeThatComesLaterIsFoundAtTheNextLook)
{
    nodeSearchSeconds = 5;
    node.detects = false;
    node.loadFailure = "EDA.DLL not found: no such file";
    Open();
    host.Advance(100);
    EXPECT_EQ(Loads(), 1u);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "iFIX nicht gefunden.");

    // A look every five seconds; the status line, the trace and the log
    // say it once.
    host.Advance(30000);
    EXPECT_EQ(Loads(), 7u);
    EXPECT_EQ(
        std::count(host.statusHistory.begin(), host.statusHistory.end(), "iFIX nicht gefunden."),
        1);
    EXPECT_THAT(Printed(),
                ElementsAre("FIX: EDA.DLL not found: no such file\n",
                            "FIX: looking for the node again every 5 s\n"));
    EXPECT_THAT(
        log.Texts(),
        ElementsAre("Quorvel started", "SCADA node not found: EDA.DLL not found: no such file"));

    // The node's runtime starts: the next look finds it and polling begins.
    node.detects = true;
    node.AddItem({Alarm("T1")});
    host.Advance(5000);
    EXPECT_EQ(dlg->m_nTimer, CQuorvelDlg::kPollTimer);
    host.Advance(1000);
    EXPECT_EQ(servers.Commands().size(), 1u);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "iFIX 5.8");
    EXPECT_EQ(host.GetControlToolTip(IDC_STATUS), "iFIX 5.8");
    EXPECT_THAT(Printed(), Contains("FIX: the node answers: iFIX 5.8\n"));
    EXPECT_THAT(log.Texts(), Contains("SCADA node found: iFIX 5.8"));
}

TEST_F(NodeSearchTest, ANodeThatGoesAwayIsLetGoAndFoundAgainKeepingWhatWasTaken)
{
    TakeWithoutServer({"T1"});

    // The node's runtime stops: every read fails as on a node that is gone.
    node.emptyStatus = kNodeGone;
    host.Advance(2000);
    EXPECT_EQ(Unloads(), 0u) << "two failing ticks are not yet a node that is gone";
    host.Advance(1000);
    EXPECT_EQ(Unloads(), 1u);
    EXPECT_EQ(dlg->m_nTimer, CQuorvelDlg::kStartTimer);
    EXPECT_THAT(Printed(), Contains(StartsWith("FIX: the node is gone (RESULT 1106)")));

    // Its libraries are still there, its database is not: found, let go
    // again, and nothing more is said.
    trace.events.clear();
    const std::size_t entries = log.entries.size();
    host.Advance(60000);
    EXPECT_GE(Unloads(), 3u);
    EXPECT_THAT(Printed(), IsEmpty());
    EXPECT_LE(log.entries.size(), entries + 1) << "at most one repeat count a minute";

    // Back: the node answers, the server is there, and the alarm taken before
    // reaches it once.
    servers.createResult = S_OK;
    node.emptyStatus = 6510;
    host.Advance(60000);
    EXPECT_EQ(dlg->m_nTimer, CQuorvelDlg::kPollTimer);
    EXPECT_EQ(servers.Commands().size(), 1u);
    EXPECT_THAT(Printed(), Contains("FIX: the node answers: iFIX 5.8\n"));
}

TEST_F(NodeSearchTest, ANodeGoneWithItsLibrariesIsNotFoundAndSaysSoOnce)
{
    Open();
    host.Advance(100);
    node.emptyStatus = kNodeGone;
    host.Advance(3000);
    ASSERT_EQ(Unloads(), 1u);
    // Uninstalled meanwhile: the libraries are gone too.
    node.detects = false;
    node.loadFailure = "TASKREG.DLL not found: no such file";
    trace.events.clear();
    host.Advance(60000);

    EXPECT_EQ(host.GetControlText(IDC_STATUS), "iFIX nicht gefunden.");
    EXPECT_EQ(
        std::count(host.statusHistory.begin(), host.statusHistory.end(), "iFIX nicht gefunden."),
        1);
    EXPECT_THAT(Printed(), ElementsAre("FIX: TASKREG.DLL not found: no such file\n"));
    EXPECT_THAT(log.Texts(), Contains("SCADA node not found: TASKREG.DLL not found: no such file"));
}

TEST_F(NodeSearchTest, OtherFailingReadsLeaveTheNodeLoaded)
{
    Open();
    host.Advance(100);
    node.emptyStatus = 1104; // a queue that is not there
    host.Advance(10000);
    EXPECT_EQ(Unloads(), 0u);
    EXPECT_EQ(dlg->m_nTimer, CQuorvelDlg::kPollTimer);
}

TEST_F(NodeSearchTest, ATimerThatCannotBeStartedIsSaidAndTriedAgain)
{
    Open();
    host.timersFail = true;
    host.Advance(100);
    EXPECT_EQ(dlg->m_nTimer, 0);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "Zeitgeber nicht gestartet - keine Abfrage");
    EXPECT_THAT(Printed(), Contains(HasSubstr("TIMER: timer 2 could not be started")));
    EXPECT_THAT(log.Texts(), Contains("Poll timer could not be started: timer 2"));

    // The next thing the window gets tries again.
    host.timersFail = false;
    host.Click(IDC_ADD_NODE);
    EXPECT_EQ(dlg->m_nTimer, CQuorvelDlg::kPollTimer);
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    EXPECT_EQ(servers.Commands().size(), 1u);
}

TEST_F(NodeSearchTest, TheServiceManagerHearsFromEveryTickAndNothingWhileOneHangs)
{
    Open(2);
    EXPECT_THAT(manager.states, IsEmpty()) << "ready only once the window's loop runs";
    host.Advance(100);
    EXPECT_THAT(manager.states, ElementsAre("READY=1", "WATCHDOG=1"));

    // Countdown, detection, then a ping a second.
    host.Advance(12000);
    EXPECT_EQ(manager.Count("READY=1"), 1);
    EXPECT_EQ(manager.Count("WATCHDOG=1"), 13);

    // A tick that hangs (here in the server) stops the pings until it ends.
    long pingsDuringTheHang = -1;
    servers.last->onCommand = [&](const std::string &) {
        const long before = manager.Count("WATCHDOG=1");
        host.Advance(8000);
        pingsDuringTheHang = manager.Count("WATCHDOG=1") - before;
    };
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    EXPECT_EQ(pingsDuringTheHang, 0);
    servers.last->onCommand = nullptr;
    const long after = manager.Count("WATCHDOG=1");
    host.Advance(3000);
    EXPECT_EQ(manager.Count("WATCHDOG=1"), after + 3);

    dlg->OnDestroy();
    EXPECT_EQ(manager.states.back(), "STOPPING=1");
}

// The end of the session can arrive in the nested loop in which a command
// waits for the server: the window is destroyed then, but the server is
// freed only once the command has returned into it.
TEST_F(NodeSearchTest, TheWindowsEndDuringACommandFreesTheServerOnlyAfterIt)
{
    Open();
    host.Advance(100);
    std::vector<std::string> logDuringTheCall;
    bool ended = false;
    servers.last->onCommand = [&](const std::string &) {
        if (ended)
            return;
        ended = true;
        dlg->OnDestroy();
        logDuringTheCall = servers.log;
    };
    node.AddItem({Alarm("T1")});
    node.AddItem({Alarm("T2")});
    host.Advance(1000);

    EXPECT_THAT(logDuringTheCall, Contains(StartsWith("command [send2(")));
    EXPECT_THAT(logDuringTheCall, ::testing::Not(Contains("released")));
    EXPECT_THAT(logDuringTheCall, ::testing::Not(Contains("command [exit()]")));
    EXPECT_EQ(servers.log.back(), "released");
    EXPECT_EQ(servers.Commands().size(), 1u) << "nothing more after the end";
    EXPECT_EQ(Unloads(), 1u);
}

TEST_F(NodeSearchTest, AStartAfterAnUncleanEndSaysSoOnce)
{
    TakeWithoutServer({"T1", "T2"});
    // The process ends without its window's end: a crash, a kill.
    dlg.reset();
    host.KillTimer(CQuorvelDlg::kPollTimer);
    log.entries.clear();

    Open();
    const auto unclean = [&] {
        return std::count_if(log.entries.begin(), log.entries.end(), [](const auto &entry) {
            return entry.second.rfind("Quorvel did not end cleanly last time", 0) == 0;
        });
    };
    EXPECT_EQ(unclean(), 1);
    EXPECT_THAT(log.Texts(),
                Contains(StartsWith("Quorvel did not end cleanly last time: 2 waiting "
                                    "records replayed from the journal, ")));

    // After an orderly end the next start says nothing of the kind.
    host.Advance(1100);
    dlg->OnDestroy();
    dlg.reset();
    log.entries.clear();
    Open();
    EXPECT_EQ(unclean(), 0);
}

} // namespace
