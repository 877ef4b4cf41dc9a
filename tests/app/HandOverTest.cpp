// The way from the node to the paging server: what a failed command means
// (only a refusal makes it done), acknowledgements kept like alarms in both
// directions, a sweep that needs no further alarm, each record read once and
// journaled as it is taken, and a hand-over bounded in time.
#include "journal/JournalFormat.h"
#include "server/ServerStatusText.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/RecordingSystemLog.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>

#ifndef _WIN32
#include <sys/resource.h>
#endif

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

class HandOverTest : public DialogTest
{
protected:
    void OpenDetected()
    {
        Open();
        host.Advance(100);
        ASSERT_EQ(dlg->m_nTimer, 2);
        dlg->SignFixToNorv = 1;
        dlg->SignNorvToFix = 1;
        servers.log.clear();
        trace.events.clear();
    }

    // Every command the server was handed (tried), in order, shortened to
    // "send2 TAG", "SignCid CALL" and the like.
    std::vector<std::string> Tried() const
    {
        std::vector<std::string> shown;
        for (const std::string &command : servers.Commands()) {
            if (command.rfind("[send2(", 0) == 0) {
                const std::size_t bar = command.find("SCADA1|");
                shown.push_back("send2 "
                                + command.substr(bar + 7, command.find('"', bar) - bar - 7));
            } else {
                shown.push_back(command);
            }
        }
        return shown;
    }

    void HoldBack(bool on)
    {
        servers.last->commandFailure = on ? RPC_E_CALL_CANCELED : S_OK;
        servers.last->failureKind = CommandFailure::NotSent;
    }

    std::size_t Waiting() { return dlg->Journal().Commands().size(); }

    // One tick takes these alarms, an item each, while the server holds
    // every command back.
    void TakeHeldBack(int count)
    {
        HoldBack(true);
        for (int n = 1; n <= count; ++n)
            node.AddItem({Alarm("T" + std::to_string(n))});
        host.Advance(1000);
    }
};

// --- what a failed command means -----------------------------------------

struct FailureCase
{
    const char *name;
    HRESULT hr;
    CommandFailure failure;
    LateAnswer late; // what the link knows at the next tick
    // What the server is handed over both ticks.
    std::vector<std::string> tried;
    std::size_t waitingAfterFirstTick;
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class HandOverFailureTest : public HandOverTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(HandOverFailureTest, OnlyARefusalIsDoneWithoutTheServerTakingIt)
{
    const FailureCase &c = GetParam();
    OpenDetected();
    servers.last->commandFailure = c.hr;
    servers.last->failureKind = c.failure;
    node.AddItem({Alarm("T1"), Alarm("T2")});
    host.Advance(1000);
    EXPECT_EQ(Waiting(), c.waitingAfterFirstTick);

    servers.last->commandFailure = S_OK;
    servers.last->lateAnswer = c.late;
    host.Advance(1000);

    EXPECT_THAT(Tried(), ::testing::ElementsAreArray(c.tried));
    EXPECT_EQ(Waiting(), c.late == LateAnswer::Awaited ? 2u : 0u);
}

const FailureCase kFailureCases[] = {
    {"Refused", E_FAIL, CommandFailure::Refused, LateAnswer::Unknown, {"send2 T1", "send2 T2"}, 0},
    {"NotSentWhileAnEarlierCallIsInside",
     RPC_E_CALL_CANCELED,
     CommandFailure::NotSent,
     LateAnswer::Unknown,
     {"send2 T1", "send2 T1", "send2 T2"},
     2},
    {"RanOutAndIsSentAgain",
     RPC_E_CALL_CANCELED,
     CommandFailure::MayHaveRun,
     LateAnswer::Unknown,
     {"send2 T1", "send2 T1", "send2 T2"},
     2},
    {"RanOutAndWasAnsweredLate",
     RPC_E_CALL_CANCELED,
     CommandFailure::MayHaveRun,
     LateAnswer::Taken,
     {"send2 T1", "send2 T2"},
     2},
    {"RanOutAndIsStillInside",
     RPC_E_CALL_CANCELED,
     CommandFailure::MayHaveRun,
     LateAnswer::Awaited,
     {"send2 T1"},
     2},
};

INSTANTIATE_TEST_SUITE_P(Failures, HandOverFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(HandOverTest, ACommandThatMayHaveRunIsTracedAsSentAgain)
{
    OpenDetected();
    servers.last->commandFailure = RPC_E_CALL_CANCELED;
    servers.last->failureKind = CommandFailure::MayHaveRun;
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    servers.last->commandFailure = S_OK;
    host.Advance(1000);

    const auto printed = trace.Printed();
    EXPECT_THAT(printed,
                Contains(AllOf(HasSubstr("may have carried it out"), HasSubstr("sent again"),
                               HasSubstr("SCADA1|T1"))));
    EXPECT_THAT(printed,
                Contains(AllOf(StartsWith("NORV: sent again, the server may have it"),
                               HasSubstr("SCADA1|T1"))));
}

TEST_F(HandOverTest, AHungServerDropsNothingAndGetsEverythingInOrderOnceItAnswers)
{
    OpenDetected();
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    dlg->m_OpenCallIds = {"SCADA1|T1"};
    servers.log.clear();
    HoldBack(true);
    node.AddItem({Alarm("T2")});
    host.Advance(1000);
    node.SetAcknowledged("SCADA1", "T1");
    node.AddItem({Alarm("T3")});
    host.Advance(1000);
    host.Advance(1000);
    EXPECT_EQ(Waiting(), 3u);

    HoldBack(false);
    host.Advance(1000);

    // The front command tried at each tick, nothing behind it, then all.
    const auto tried = Tried();
    EXPECT_EQ(std::count(tried.begin(), tried.end(), "send2 T3"), 1);
    std::vector<std::string> delivered(tried.end() - 3, tried.end());
    EXPECT_THAT(delivered, ElementsAre("send2 T2", "[SignCid(SCADA1|T1)]", "send2 T3"));
    EXPECT_EQ(Waiting(), 0u);
}

// --- acknowledgements kept like alarms ------------------------------------

TEST_F(HandOverTest, ASignCidNeverGoesBeforeTheSend2OfItsCall)
{
    OpenDetected();
    TakeHeldBack(1);
    // Acknowledged in the node while its send2 still waits.
    node.SetAcknowledged("SCADA1", "T1");
    node.AddItem({Alarm("T2")});
    host.Advance(1000);
    HoldBack(false);
    host.Advance(1000);
    host.Advance(1000);

    const auto tried = Tried();
    const auto send2 = std::find(tried.begin(), tried.end(), "send2 T1");
    const auto sign = std::find(tried.begin(), tried.end(), "[SignCid(SCADA1|T1)]");
    ASSERT_NE(sign, tried.end());
    EXPECT_LT(std::distance(tried.begin(), send2), std::distance(tried.begin(), sign));
    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T2"));
}

TEST_F(HandOverTest, ASignCidOfAReplayedRecordGoesAfterItsSend2)
{
    OpenDetected();
    TakeHeldBack(1);
    // The process ends with the send2 not handed over.
    dlg.reset();

    servers.log.clear();
    node.SetAcknowledged("SCADA1", "T1");
    OpenDetected();
    host.Advance(1000);
    host.Advance(1000);

    EXPECT_THAT(Tried(), ElementsAre("send2 T1", "[SignCid(SCADA1|T1)]"));
}

TEST_F(HandOverTest, AnAcknowledgementWithoutAServerWaitsAndReachesItWhenItIsBack)
{
    OpenDetected();
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    ASSERT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T1"));
    // The server goes; none can be made.
    servers.last->Leave();
    servers.createResult = REGDB_E_CLASSNOTREG;
    node.SetAcknowledged("SCADA1", "T1");
    host.Advance(1000);
    host.Advance(1000);
    EXPECT_THAT(dlg->m_OpenCallIds, IsEmpty());
    ASSERT_EQ(Waiting(), 1u);
    EXPECT_EQ(dlg->Journal().Commands().front().strText, "[SignCid(SCADA1|T1)]");

    servers.createResult = S_OK;
    for (int tick = 0; tick < CQuorvelDlg::kServerRetryTicks + 1; ++tick)
        host.Advance(1000);

    EXPECT_EQ(servers.Commands().back(), "[SignCid(SCADA1|T1)]");
    EXPECT_EQ(Waiting(), 0u);
}

// A quiet node: nothing but an acknowledgement happens, in a list longer than
// the sign step of one record reads.
TEST_F(HandOverTest, TheSweepReportsEveryAcknowledgementWithoutAFurtherAlarm)
{
    clock = [] { return std::uint64_t{0}; };
    OpenDetected();
    for (int n = 1; n <= 12; ++n)
        dlg->m_OpenCallIds.push_back("SCADA1|T" + std::to_string(n));
    node.SetAcknowledged("SCADA1", "T11");
    node.SetAcknowledged("SCADA1", "T12");

    host.Advance(1000);

    EXPECT_THAT(servers.Commands(), ElementsAre("[SignCid(SCADA1|T11)]", "[SignCid(SCADA1|T12)]"));
    EXPECT_EQ(dlg->m_OpenCallIds.size(), 10u);
}

TEST_F(HandOverTest, TheSweepCoversALongListWithinItsBoundOfTicks)
{
    clock = [] { return std::uint64_t{0}; };
    OpenDetected();
    const std::size_t calls = 3 * CQuorvelDlg::kSweepReadsPerTick;
    for (std::size_t n = 1; n <= calls; ++n)
        dlg->m_OpenCallIds.push_back("SCADA1|T" + std::to_string(n));
    node.SetAcknowledged("SCADA1", "T" + std::to_string(calls));

    host.Advance(1000);
    host.Advance(1000);
    EXPECT_THAT(servers.Commands(), IsEmpty());
    host.Advance(1000);

    EXPECT_THAT(servers.Commands(),
                ElementsAre("[SignCid(SCADA1|T" + std::to_string(calls) + ")]"));
}

// --- each record read once, journaled as it is taken ------------------------

TEST_F(HandOverTest, AWaitingRecordIsReadOnceAndTheRecordsBehindItToo)
{
    Open(0, true);
    host.Advance(100);
    HoldBack(true);
    node.AddItem({Alarm("T1")});
    node.AddItem({Alarm("T2")});
    for (int tick = 0; tick < 4; ++tick)
        host.Advance(1000);

    const auto printed = trace.Printed();
    for (const char *tag : {"T1", "T2"}) {
        EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                                [&](const std::string &line) {
                                    return line.rfind("FIX: Comming=1", 0) == 0
                                        && line.find(std::string("Tag=") + tag + ",")
                                        != std::string::npos;
                                }),
                  1)
            << tag;
    }
    EXPECT_EQ(
        std::count_if(printed.begin(), printed.end(),
                      [](const std::string &line) { return line.rfind(" *** TagType=", 0) == 0; }),
        2);
    EXPECT_EQ(Waiting(), 2u);
}

std::size_t TakenInFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const journal::DecodedJournal decoded = journal::DecodeJournal(bytes.str());
    return static_cast<std::size_t>(std::count_if(
        decoded.entries.begin(), decoded.entries.end(), [](const journal::JournalEntry &entry) {
            return entry.kind == journal::EntryKind::Taken;
        }));
}

TEST_F(HandOverTest, EachRecordIsInTheFileBeforeTheNextTake)
{
    OpenDetected();
    for (int n = 1; n <= 4; ++n)
        node.AddItem({Alarm("T" + std::to_string(n))});
    const std::string path = dlg->Journal().Path();
    std::vector<std::size_t> seen;
    node.onRead = [&] { seen.push_back(TakenInFile(path)); };

    host.Advance(1000);

    // Before each take the file holds every record taken so far.
    EXPECT_THAT(seen, ElementsAre(0u, 1u, 2u, 3u, 4u));
}

// --- a hand-over bounded in time ------------------------------------------

// Five commands wait for a server that takes 300 ms a command (onCommand
// runs in each, after the clock has moved on).
class SlowDrainTest : public HandOverTest
{
protected:
    void WaitForASlowServer(std::function<void(const std::string &)> onCommand = {})
    {
        clock = [this] { return now; };
        OpenDetected();
        TakeHeldBack(5);
        HoldBack(false);
        servers.log.clear();
        servers.last->onCommand = [this, onCommand](const std::string &command) {
            now += 300;
            if (onCommand)
                onCommand(command);
        };
    }

    std::uint64_t now = 0;
};

TEST_F(SlowDrainTest, ASlowServerGetsOnlyWhatFitsIntoATicksTime)
{
    WaitForASlowServer();

    host.Advance(1000);
    EXPECT_THAT(Tried(), ElementsAre("send2 T1", "send2 T2"));
    host.Advance(1000);
    host.Advance(1000);
    EXPECT_THAT(Tried(), ElementsAre("send2 T1", "send2 T2", "send2 T3", "send2 T4", "send2 T5"));
}

TEST_F(SlowDrainTest, ACloseRequestDuringADrainEndsItWithinTheTicksTime)
{
    WaitForASlowServer([this](const std::string &command) {
        if (command.find("SCADA1|T1") != std::string::npos)
            dlg->OnCancelCommand(false);
    });

    host.Advance(1000);

    EXPECT_THAT(host.endResults, ElementsAre(IDCANCEL));
    EXPECT_THAT(Tried(), ElementsAre("send2 T1", "send2 T2"));
    // What is left waits for the next start.
    EXPECT_EQ(Waiting(), 3u);
}

// --- the status line -------------------------------------------------------

TEST_F(HandOverTest, TheWaitingCountGoesOnceEverythingIsHandedOver)
{
    OpenDetected();
    TakeHeldBack(1);
    EXPECT_THAT(host.GetControlText(IDC_STATUS), HasSubstr("1 Alarm wartet"));

    HoldBack(false);
    host.Advance(1000);

    EXPECT_EQ(host.GetControlText(IDC_STATUS), node.versionText);
    EXPECT_THAT(trace.Printed(), Contains("NORV: every waiting alarm has been handed over\n"));
}

#ifndef _WIN32
// A disk with no room left: every write to a file fails (EFBIG once past a
// file size limit of 0, as ENOSPC on a full disk), while the journal's
// folder stays the user's own.
class NoRoomForFiles
{
public:
    NoRoomForFiles()
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = m_old;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoomForFiles() { Release(); }
    NoRoomForFiles(const NoRoomForFiles &) = delete;
    NoRoomForFiles &operator=(const NoRoomForFiles &) = delete;
    void Release()
    {
        if (m_bReleased)
            return;
        m_bReleased = true;
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }

private:
    struct rlimit m_old
    {
    };
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_bReleased = false;
};

// The journal cannot be written: the alarms are held in memory, the status
// line and the log say so, and once a write succeeds the file holds them all.
TEST_F(HandOverTest, AJournalThatCannotBeWrittenIsShownAndCatchesUpOnceItCan)
{
    RecordingSystemLog log;
    CEventReporter reporter{log, [this] { return static_cast<std::uint32_t>(host.Now()); }};
    events = &reporter;
    OpenDetected();
    const std::string path = dlg->Journal().Path();

    NoRoomForFiles full;
    HoldBack(true);
    node.AddItem({Alarm("T1")});
    node.AddItem({Alarm("T2")});
    host.Advance(1000);
    EXPECT_THAT(
        host.GetControlText(IDC_STATUS),
        AllOf(HasSubstr("Journal nicht schreibbar: " + path), HasSubstr("2 Alarme warten")));
    EXPECT_THAT(log.Texts(), Contains(StartsWith("Alarm journal not written")));

    full.Release();
    node.AddItem({Alarm("T3")});
    host.Advance(1000);

    EXPECT_THAT(log.Texts(), Contains(StartsWith("Alarm journal written again")));
    EXPECT_THAT(trace.Printed(), Contains(HasSubstr("is written again")));
    // A process that dies now finds all three.
    dlg.reset();
    CAlarmJournal reread(path);
    reread.Load();
    EXPECT_EQ(reread.Commands().size(), 3u);
}
#endif

} // namespace
