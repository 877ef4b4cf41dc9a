// The events for the system's log: their levels and texts, and a condition
// that repeats written at most once a minute with how often it happened.
#include "util/EventReporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ISystemLog;
using platform::SystemLogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// One log write with all its arguments; the defaulted comparison lets a test check level, id and
// text in a single expectation.
struct Entry
{
    SystemLogLevel level;
    unsigned id;
    std::string text;
    bool operator==(const Entry &) const = default;
};

class RecordingSystemLog : public ISystemLog
{
public:
    bool Write(SystemLogLevel level, unsigned eventId, const std::string &text) override
    {
        // The entry is kept even when writable is false, so the entries count attempts to write,
        // not successes.
        entries.push_back({level, eventId, text});
        return writable;
    }
    std::vector<Entry> entries;
    bool writable = true;
};

class EventReporterTest : public ::testing::Test
{
protected:
    // Drops level and id, for the tests that are about wording, order and holding back.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Entry &entry : log.entries)
            texts.push_back(entry.text);
        return texts;
    }

    RecordingSystemLog log;
    // The clock in milliseconds. The reporter's lambda reads it through this at every call, so a
    // test moves time by assigning here and never has to sleep.
    std::uint32_t now = 5000;
    CEventReporter reporter{log, [this] { return now; }};
};

TEST_F(EventReporterTest, EveryEventHasItsLevelNumberAndText)
{
    struct Case
    {
        ProgramEvent event;
        SystemLogLevel level;
        unsigned id;
        const char *text;
    };
    // The rows are written by hand: a ProgramEvent added later goes untested until it gets a row.
    // All rows run on one reporter while the clock stands still, so the test also needs each event
    // to be held back separately; otherwise only the first row would find an entry.
    const Case cases[] = {
        {ProgramEvent::Started, SystemLogLevel::Information, 1, "Quorvel started"},
        {ProgramEvent::Ended, SystemLogLevel::Information, 2, "Quorvel ended"},
        {ProgramEvent::NodeNotFound, SystemLogLevel::Warning, 3, "SCADA node not found"},
        {ProgramEvent::NodeLost, SystemLogLevel::Warning, 4,
         "SCADA node lost: reading the alarm queue failed"},
        {ProgramEvent::ServerNotFound, SystemLogLevel::Warning, 5, "Paging server not found"},
        {ProgramEvent::ServerGone, SystemLogLevel::Warning, 6, "Paging server gone"},
        {ProgramEvent::ServerCreatedAgain, SystemLogLevel::Information, 7,
         "Paging server created again"},
        {ProgramEvent::CommandNotHandedOver, SystemLogLevel::Error, 8,
         "Command not handed over to the paging server"},
        {ProgramEvent::OpenCallDropped, SystemLogLevel::Warning, 9, "Open call dropped"},
        {ProgramEvent::EventIgnored, SystemLogLevel::Warning, 10,
         "Event of the paging server ignored"},
        {ProgramEvent::JournalSetAside, SystemLogLevel::Warning, 11,
         "Alarm journal damaged and set aside"},
        {ProgramEvent::JournalNotWritten, SystemLogLevel::Error, 12,
         "Alarm journal not written: taken alarms are kept in memory only"},
        {ProgramEvent::JournalWrittenAgain, SystemLogLevel::Information, 13,
         "Alarm journal written again, with what was kept in memory"},
        {ProgramEvent::JournalNoAccess, SystemLogLevel::Error, 14,
         "Alarm journal not readable: no access to its folder"},
        {ProgramEvent::UncleanEnd, SystemLogLevel::Warning, 15,
         "Quorvel did not end cleanly last time"},
        {ProgramEvent::TimerNotStarted, SystemLogLevel::Error, 16,
         "Poll timer could not be started"},
        {ProgramEvent::NodeFoundAgain, SystemLogLevel::Information, 17, "SCADA node found"},
        {ProgramEvent::JournalNotOurs, SystemLogLevel::Warning, 18, "Alarm journal not used"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        log.entries.clear();
        reporter.Report(c.event);
        // Stops the test here when nothing was written, because the next line would read past the
        // end of an empty vector.
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0], (Entry{c.level, c.id, c.text}));
    }
}

TEST_F(EventReporterTest, DetailFollowsTheText)
{
    // The detail is joined with a colon and a space, and its quotes, commas and brackets must come
    // through unchanged.
    reporter.Report(ProgramEvent::CommandNotHandedOver,
                    "[send2(\"Team1\",\"Pump 3 failed\",\"\",0,\"Quorvel\",\"SCADA1|P3\",)]");
    EXPECT_THAT(
        Texts(),
        ElementsAre("Command not handed over to the paging server: "
                    "[send2(\"Team1\",\"Pump 3 failed\",\"\",0,\"Quorvel\",\"SCADA1|P3\",)]"));
}

TEST_F(EventReporterTest, RepeatsWithinAMinuteAreCountedAndWrittenOnceItIsOver)
{
    reporter.Report(ProgramEvent::ServerNotFound, "first");
    now += 1000;
    reporter.Report(ProgramEvent::ServerNotFound, "second");
    // The clock now stands at 5000 + 1000 + 58999 = 64999, which is 59999 ms after the first
    // entry. The flush is one millisecond early and must write nothing.
    now += 58999;
    reporter.Report(ProgramEvent::ServerNotFound, "third");
    reporter.Flush();
    EXPECT_THAT(Texts(), ElementsAre("Paging server not found: first"));

    now += 1; // a minute after the entry
    // At 65000 the minute is over. The two held reports become one entry, which carries the count
    // 2 and the detail of the later one, "third"; "second" is lost except in the count.
    reporter.Flush();
    EXPECT_THAT(
        Texts(),
        ElementsAre(
            "Paging server not found: first",
            "Paging server not found: third (2 times more within a minute, the last shown)"));

    // The count written starts the next minute: a repeat in it is held again.
    now += 1000;
    reporter.Report(ProgramEvent::ServerNotFound, "fourth");
    EXPECT_EQ(log.entries.size(), 2u);
}

// Here no Flush is called: the report of "c" itself finds the minute over and writes two entries,
// first the held "b" with its count, then "c" in full. The order keeps the log chronological, and
// "c" is not swallowed by the count written just before it.
TEST_F(EventReporterTest, AnOccurrenceAfterTheMinuteWritesHeldRepeatsFirst)
{
    reporter.Report(ProgramEvent::NodeLost, "a");
    now += 10;
    reporter.Report(ProgramEvent::NodeLost, "b");
    now += CEventReporter::kRepeatInterval;
    reporter.Report(ProgramEvent::NodeLost, "c");
    EXPECT_THAT(
        Texts(),
        ElementsAre("SCADA node lost: reading the alarm queue failed: a",
                    "SCADA node lost: reading the alarm queue failed: b (1 time more within a "
                    "minute, the last shown)",
                    "SCADA node lost: reading the alarm queue failed: c"));
}

TEST_F(EventReporterTest, ConditionsAreCountedApart)
{
    reporter.Report(ProgramEvent::ServerGone);
    reporter.Report(ProgramEvent::ServerCreatedAgain);
    // A different event came in between, yet this is still a repeat: each event keeps its own
    // minute, so alternating between two conditions does not get round the limit.
    reporter.Report(ProgramEvent::ServerGone);
    reporter.Report(ProgramEvent::ServerCreatedAgain);
    EXPECT_THAT(Texts(), ElementsAre("Paging server gone", "Paging server created again"));
}

TEST_F(EventReporterTest, TheMinuteHoldsAcrossTheClockWrap)
{
    now = 0xFFFFFFF0u;
    reporter.Report(ProgramEvent::ServerGone);
    // From 0xFFFFFFF0 it is 16 ms to the wrap and 100 more after it. Only an unsigned 32-bit
    // difference gives 116; comparing the two readings directly would see time running backwards.
    now = 100; // 116 ms later
    reporter.Report(ProgramEvent::ServerGone);
    EXPECT_EQ(log.entries.size(), 1u);
    // The sum wraps as well and ends 16 below the interval, but the elapsed time is exactly one
    // interval, so the held repeat is due.
    now = 0xFFFFFFF0u + CEventReporter::kRepeatInterval;
    reporter.Flush();
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(EventReporterTest, FlushAllWritesHeldCountsWhateverTheTime)
{
    reporter.Report(ProgramEvent::EventIgnored, "x");
    reporter.Report(ProgramEvent::EventIgnored, "y");
    reporter.FlushAll();
    // The clock has not moved, so the first call wrote "y" ahead of its time. This second one must
    // add nothing, which shows that writing a count also clears it.
    reporter.FlushAll();
    EXPECT_THAT(
        Texts(),
        ElementsAre("Event of the paging server ignored: x",
                    "Event of the paging server ignored: y (1 time more within a minute, the "
                    "last shown)"));
}

TEST_F(EventReporterTest, ALogThatCannotBeWrittenChangesNothing)
{
    log.writable = false;
    reporter.Report(ProgramEvent::Started);
    reporter.Report(ProgramEvent::Started);
    now += CEventReporter::kRepeatInterval;
    reporter.Flush();
    // One attempt for the first report and one for the count after the interval. A failed write
    // still starts the minute and is not tried again: without the first, the second report would
    // be attempted at once, and a retry would add further entries.
    EXPECT_EQ(log.entries.size(), 2u);
}

// Neither call may write a line with a count of zero when no event was ever reported.
TEST_F(EventReporterTest, NothingHeldNothingFlushed)
{
    reporter.Flush();
    reporter.FlushAll();
    EXPECT_THAT(log.entries, IsEmpty());
}

} // namespace
