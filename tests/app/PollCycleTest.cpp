// The poll cycle: start delay, one detection, then one poll tick a second.
#include "tests/app/DialogFixture.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using named_rows::PrintTo;

// At `time` ms after set-up the status line reads `status` and `timer` runs
// (0: none).
struct Checkpoint
{
    long time;
    const char *status;
    int timer;
};

struct TimingCase
{
    const char *name;
    // In seconds: with 1, the countdown shows at 100 ms and detection comes at 1100 ms.
    int startDelay;
    bool detects;
    // Times count from set-up and must not go down within a row, since the test only moves the
    // clock forward to each one.
    std::vector<Checkpoint> checkpoints;
};

class PollTimingTest : public DialogTest, public ::testing::WithParamInterface<TimingCase> {};

// In the ThreeSeconds row the first tick comes at 100 ms and shows 3. Each further second takes
// one off (1100 shows 2, 2100 shows 1), and the tick at 3100 detects the node in place of showing
// 0. Checkpoints one millisecond before a change pin the exact tick.
TEST_P(PollTimingTest, StatusLineAndTimerFollowTheTable)
{
    const TimingCase &c = GetParam();
    servers.createResult = S_OK;
    node.detects = c.detects;
    Open(c.startDelay);

    for (const Checkpoint &checkpoint : c.checkpoints) {
        // Advance takes a distance, not a point in time, so the absolute time of the row is turned
        // into the step from now.
        host.Advance(checkpoint.time - host.Now());
        SCOPED_TRACE(checkpoint.time);
        EXPECT_EQ(host.GetControlText(IDC_STATUS), checkpoint.status);
        EXPECT_EQ(dlg->m_nTimer, checkpoint.timer);
        // A timer that is replaced must also be stopped: if the start timer ran on beside the poll
        // timer, the count would be 2 even with the right number in m_nTimer.
        EXPECT_EQ(host.RunningTimers(), checkpoint.timer == 0 ? 0u : 1u);
        if (checkpoint.timer != 0) {
            EXPECT_TRUE(host.HasTimer(checkpoint.timer));
        }
    }
    // Once found, the node is not loaded again, however long the row runs on. Rows that fail to
    // detect are left out because they try repeatedly.
    if (c.detects) {
        EXPECT_EQ(node.CallsStartingWith("Load").size(), 1u);
    }
}

// clang-format off
const TimingCase kTimingCases[] = {
    {"NoDelay", 0, true, {{0, "", 1}, {99, "", 1}, {100, "iFIX 5.8", 2}, {1099, "iFIX 5.8", 2}}},
    {"ThreeSeconds", 3, true,
     {{100, "Start in 3 Sekunde(n)", 1},
      {1099, "Start in 3 Sekunde(n)", 1},
      {1100, "Start in 2 Sekunde(n)", 1},
      {2100, "Start in 1 Sekunde(n)", 1},
      {3099, "Start in 1 Sekunde(n)", 1},
      {3100, "iFIX 5.8", 2},
      {9000, "iFIX 5.8", 2}}},
    // The node is looked for again, every ten seconds, while it is not there.
    {"DetectionFails", 0, false, {{100, "iFIX nicht gefunden.", 1}, {60000, "iFIX nicht gefunden.", 1}}},
    {"DelayThenDetectionFails", 1, false,
     {{100, "Start in 1 Sekunde(n)", 1}, {1100, "iFIX nicht gefunden.", 1}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Timing, PollTimingTest, ::testing::ValuesIn(kTimingCases), named_rows::RowName());

class PollCycleTest : public DialogTest
{
protected:
    // Set up with diagnostics as asked, detected, and the first poll tick due
    // in one second.
    void OpenDetected(bool debug = false)
    {
        Open(0, debug);
        host.Advance(100);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test body
        // would still run on with the wrong timer.
        ASSERT_EQ(dlg->m_nTimer, 2);
        // Drops the calls made by detection, so that tests see only what the poll ticks do.
        node.calls.clear();
    }

    // Counts attempts, not items: the read that finds the queue empty is included.
    std::size_t Reads() const { return node.CallsStartingWith("Read").size(); }
};

// The text written while opening stays until the first timer tick at 100 ms, which overwrites it
// with the countdown.
TEST_F(PollCycleTest, ServerNotFoundTextGivesWayToTheFirstCountdown)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open(2);
    EXPECT_THAT(host.GetControlText(IDC_STATUS), ::testing::StartsWith("Norvicaster nicht gefunden"));

    host.Advance(100);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "Start in 2 Sekunde(n)");
}

TEST_F(PollCycleTest, EmptyQueueTakesOneReadATickAndLeavesTheStatusLine)
{
    // Diagnostics are on so that an empty queue wrongly reported as an error would show up in the
    // trace.
    OpenDetected(true);
    trace.events.clear();

    host.Advance(3000);

    // Ticks come at 1100, 2100 and 3100 ms, and each ends with its first read because that read
    // finds nothing.
    EXPECT_EQ(Reads(), 3u);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "iFIX 5.8");
    EXPECT_THAT(trace.events, IsEmpty());
}

TEST_F(PollCycleTest, ThreeItemsAreTakenInOneTickInReadingOrder)
{
    OpenDetected();
    node.AddItem({Alarm("T1")});
    node.AddItem({Alarm("T2"), Alarm("T3")});  // one item, two areas
    node.AddItem({Alarm("T4")});

    host.Advance(1000);

    // The two fours have different reasons: three items and the read that finds the queue empty
    // make four reads, while the item with two records makes four commands out of three items.
    EXPECT_EQ(Reads(), 4u);
    ASSERT_EQ(servers.Commands().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_THAT(servers.Commands()[i], ::testing::HasSubstr("SCADA1|T" + std::to_string(i + 1)));
}

// A tick stops after ten reads, even with items left, so that a long queue cannot hold it up
// without limit. Twelve items are split into ten and two.
TEST_F(PollCycleTest, TwelveItemsTakeTwoTicks)
{
    OpenDetected();
    for (int i = 1; i <= 12; ++i)
        node.AddItem({Alarm("T" + std::to_string(i))});

    host.Advance(1000);
    EXPECT_EQ(Reads(), 10u);
    EXPECT_EQ(servers.Commands().size(), 10u);
    EXPECT_EQ(node.queue.size(), 2u);

    // The rest waits for the next regular tick, a full second later; reaching the limit does not
    // bring that tick forward.
    host.Advance(999);
    EXPECT_EQ(Reads(), 10u);
    host.Advance(1);
    EXPECT_EQ(Reads(), 13u);  // two items and the read that finds the queue empty
    EXPECT_EQ(servers.Commands().size(), 12u);
}

// The limit counts reads, not forwarded records. Ten items without records use up the whole tick,
// so T1 behind them is not reached and no command goes out.
TEST_F(PollCycleTest, ItemWithoutRecordsCountsAsARead)
{
    OpenDetected();
    for (int i = 0; i < 10; ++i)
        node.AddItem({});
    node.AddItem({Alarm("T1")});

    host.Advance(1000);

    EXPECT_EQ(Reads(), 10u);
    EXPECT_THAT(servers.Commands(), IsEmpty());
}

struct StatusCase
{
    const char *name;
    int failingRead;  // 0: the queue runs empty
    bool diagnose;
    // Whether the text of the code replaces the version text in the status line.
    bool statusChanges;
};

class PollStatusTest : public PollCycleTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PollStatusTest, ReportsEveryResultButSuccessAndTheEmptyQueue)
{
    const StatusCase &c = GetParam();
    // Success and the empty queue get a text too. If one of them were reported by mistake, the
    // status line would differ from the version text and the test would fail.
    node.statusTexts[c.failingRead] = "Text of " + std::to_string(c.failingRead);
    OpenDetected(c.diagnose);
    trace.events.clear();
    // Code 0 is not queued as a failing read; instead the read that finds the queue empty is made
    // to answer 0.
    if (c.failingRead != 0)
        node.AddFailingRead(c.failingRead);
    else
        node.emptyStatus = 0;

    host.Advance(1000);

    const std::string text = "Text of " + std::to_string(c.failingRead);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), c.statusChanges ? text : "iFIX 5.8");
    // The status line depends on the code alone, the trace on the code and the diagnostics switch
    // together.
    if (c.statusChanges && c.diagnose) {
        EXPECT_THAT(trace.events, ElementsAre("connect", "begin 80000000",
                                              "print FIX: RESULT " + std::to_string(c.failingRead)
                                                  + ": " + text + "\n"));
    } else {
        EXPECT_THAT(trace.events, IsEmpty());
    }
    // A failing read does not stop polling: the poll timer is still the current one.
    EXPECT_EQ(dlg->m_nTimer, 2);
}

// Code 1234 comes twice to separate the status line from the trace, and -7 shows that negative
// codes are reported like positive ones.
const StatusCase kStatusCases[] = {
    {"Success", 0, true, false},
    {"EmptyQueue", 6510, true, false},
    {"OtherCodeWithDiagnostics", 1234, true, true},
    {"OtherCodeWithoutDiagnostics", 1234, false, true},
    {"NegativeCode", -7, true, true},
};

INSTANTIATE_TEST_SUITE_P(Status, PollStatusTest, ::testing::ValuesIn(kStatusCases), named_rows::RowName());

// The failing read ends the first tick, and the next four ticks read once each and find nothing,
// which makes five reads. An empty queue must not put the version text back, or the error would
// vanish after a second.
TEST_F(PollCycleTest, ErrorTextStaysThroughQuietTicks)
{
    node.statusTexts[55] = "Queue error";
    OpenDetected();
    node.AddFailingRead(55);

    host.Advance(5000);

    EXPECT_EQ(host.GetControlText(IDC_STATUS), "Queue error");
    EXPECT_EQ(Reads(), 5u);
}

// Ten items are needed: they reach the read limit, so no further read follows the look-up for T10.
// With nine, the tenth read would find the queue empty and its result would be the last one.
TEST_F(PollCycleTest, ResultOfTheLastOperationOfTheTenthItemIsReported)
{
    node.statusTexts[77] = "Database error";
    OpenDetected();
    for (int i = 1; i <= 10; ++i)
        node.AddItem({Alarm("T" + std::to_string(i))});
    node.databaseStatus = 77;  // left by the tag-type look-up of each record

    host.Advance(1000);

    EXPECT_EQ(host.GetControlText(IDC_STATUS), "Database error");
}

TEST_F(PollCycleTest, StaleTimerMessagesChangeNothing)
{
    // Opened before timers are made to fail, so that the start timer exists and its tick can run.
    Open();
    // The tick's new timer cannot be made: none runs afterwards.
    host.timersFail = true;
    host.Advance(100);
    ASSERT_EQ(dlg->m_nTimer, 0);
    node.calls.clear();
    const std::size_t statusTexts = host.statusHistory.size();

    // Windows does not remove WM_TIMER messages already posted when a timer is killed, so a
    // message can arrive for a timer that no longer runs.
    dlg->OnTimer(1);
    dlg->OnTimer(2);

    EXPECT_THAT(node.calls, IsEmpty());
    // The number of writes is compared, as writing the same text again would not show in the text
    // itself.
    EXPECT_EQ(host.statusHistory.size(), statusTexts);
    EXPECT_EQ(host.RunningTimers(), 0u);
}

TEST_F(PollCycleTest, TickDeliveredDuringATickIsIgnored)
{
    OpenDetected();
    node.AddItem({Alarm("T1")});
    // A COM call to another process can dispatch window messages while it waits, so a timer
    // message can arrive in the middle of a tick. The callback plays this by calling OnTimer from
    // within the command.
    servers.last->onCommand = [&](const std::string &) { dlg->OnTimer(2); };

    host.Advance(1000);

    // One read for T1 and one that finds the queue empty; a nested tick would have added its own.
    EXPECT_EQ(Reads(), 2u);
    EXPECT_EQ(dlg->m_nTimer, 2);
    EXPECT_EQ(host.TimerPeriod(2), 1000u);
}

TEST_F(PollCycleTest, NoTimerNoTicks)
{
    // Set before opening, so that not even the start timer can be made. A tick called by hand must
    // then do nothing either.
    host.timersFail = true;
    Open();

    host.Advance(10000);
    dlg->OnTimer(1);

    EXPECT_EQ(dlg->m_nTimer, 0);
    EXPECT_THAT(node.calls, IsEmpty());
}

TEST_F(PollCycleTest, FailingCommandIsContainedAndPollingGoesOn)
{
    OpenDetected();
    // A server that answers with an error stays the server (one that is gone
    // is made anew, see ServerRecoveryTest).
    servers.last->commandFailure = E_FAIL;
    node.AddItem({Alarm("T1"), Alarm("T2")});

    host.Advance(1000);
    // Both commands fail, yet the second record is still tried: a failure ends neither the item
    // nor the tick.
    EXPECT_EQ(servers.Commands().size(), 2u);
    EXPECT_EQ(dlg->m_nTimer, 2);

    node.AddItem({Alarm("T3")});
    host.Advance(1000);
    EXPECT_EQ(servers.Commands().size(), 3u);
}

// The name has to reach the node before the first read, or that tick would take alarms from
// another queue. Opening alone makes no node call.
TEST_F(PollCycleTest, QueueNameOfTheProfileGoesToTheReaderOnceTheNodeIsKnown)
{
    WriteProfile("[FIX]\r\nQueueName=AlarmUserQueue2\r\n");
    Open();
    EXPECT_THAT(node.calls, IsEmpty());

    // 100 ms to detection and 1000 ms more to the first poll tick.
    host.Advance(1100);

    EXPECT_THAT(node.calls, ElementsAre("Load", "SetAlarmQueue AlarmUserQueue2", "Read"));
}

// A node library that is there but cannot be loaded: the status line says
// what it says for no node, and the trace names the library and why, with
// the diagnostics switch on or off. No node at all writes nothing.
struct LoadFailureCase
{
    const char *name;
    bool diagnose;
    // The reason the node gives for the failed load; empty when it has none.
    const char *failure;
};

class DetectionFailureTest : public PollCycleTest,
                             public ::testing::WithParamInterface<LoadFailureCase>
{
};

TEST_P(DetectionFailureTest, NamesALibraryThatCannotBeLoadedInTheTrace)
{
    const LoadFailureCase &c = GetParam();
    node.detects = false;
    node.loadFailure = c.failure;
    Open(0, c.diagnose);
    // Cleared after opening, so that only what detection writes is compared.
    trace.events.clear();

    host.Advance(100);

    EXPECT_EQ(host.GetControlText(IDC_STATUS), "iFIX nicht gefunden.");
    const std::string again = "print FIX: looking for the node again every 10 s\n";
    if (*c.failure != '\0') {
        EXPECT_THAT(trace.events,
                    ElementsAre("connect", "begin 80000000",
                                std::string("print FIX: ") + c.failure + "\n", again));
    } else {
        // Without a reason, the note about looking again is still written, but no line precedes
        // it.
        EXPECT_THAT(trace.events, ElementsAre("connect", "begin 80000000", again));
    }
    EXPECT_EQ(host.RunningTimers(), 1u);

    // Later tries say nothing more.
    trace.events.clear();
    // A minute spans several further tries, so a message repeated on each would show here.
    host.Advance(60000);
    EXPECT_THAT(trace.events, IsEmpty());
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "iFIX nicht gefunden.");
}

constexpr const char *kOtherBitness =
    "TASKREG.DLL (C:\\FIX\\TASKREG.DLL) cannot be loaded: bad format (193); "
    "32-bit library: the 32-bit Quorvel is needed";
constexpr const char *kMissing =
    "EDA.DLL not found: The specified module could not be found. (126)";

const LoadFailureCase kLoadFailureCases[] = {
    {"OtherBitnessDiagnosticsOff", false, kOtherBitness},
    {"OtherBitnessDiagnosticsOn", true, kOtherBitness},
    {"MissingDiagnosticsOff", false, kMissing},
    {"NoReasonDiagnosticsOn", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Detection, DetectionFailureTest, ::testing::ValuesIn(kLoadFailureCases),
                         named_rows::RowName());

// Only a detected node is given the queue name, so the failed load stays the single call.
TEST_F(PollCycleTest, QueueNameIsNotHandedOverWhenDetectionFails)
{
    node.detects = false;
    Open();

    host.Advance(100);

    EXPECT_THAT(node.calls, ElementsAre("Load"));
}

} // namespace
