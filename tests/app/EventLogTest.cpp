// What the running program writes to the system's log: its start and end, a
// node or paging server that is missing, and every command that did not reach
// the server, with the alarm's call id and text.
#include "platform/UserName.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/RecordingSystemLog.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <vector>

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Gives the window a reporter over a recording log. The pointer is set in the constructor, before
// a test body can call Open.
class EventLogTest : public DialogTest
{
protected:
    EventLogTest() { events = &reporter; }

    // As with a log that cannot be written: nothing changes.
    RecordingSystemLog log{false};
    // Built from log, so it must stay declared after it. Its time is the fake host's: host.Advance
    // moves the once-a-minute limit without real waiting.
    CEventReporter reporter{log, [this] { return static_cast<std::uint32_t>(host.Now()); }};
};

TEST_F(EventLogTest, StartAndEndAreWritten)
{
    Open();
    host.Advance(100);
    EXPECT_THAT(log.Texts(), ElementsAre("Quorvel started"));
    dlg->OnDestroy();
    EXPECT_THAT(log.Texts(), ElementsAre("Quorvel started", "Quorvel ended"));
}

TEST_F(EventLogTest, NodeNotFoundIsAWarningWithTheReason)
{
    node.detects = false;
    node.loadFailure = "EDA.DLL has the wrong bitness";
    Open();
    host.Advance(100);
    // The start entry comes first, so the warning is entry 1; the assertion keeps that index
    // within the list.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].first, platform::SystemLogLevel::Warning);
    EXPECT_EQ(log.entries[1].second, "SCADA node not found: EDA.DLL has the wrong bitness");
}

TEST_F(EventLogTest, ADamagedJournalSetAsideIsAWarningWithItsPath)
{
    const std::string journal = JournalPath();
    // No window has run yet to make the journal's folder, and the stream below would not create
    // it.
    std::filesystem::create_directories(std::filesystem::path(journal).parent_path());
    // The hex escape ends at the "g", which is no hex digit; a text starting with a to f would be
    // swallowed into the byte.
    std::ofstream(journal, std::ios::binary) << "QVJOURNL\x01garbage";
    Open();
    host.Advance(1100);
    ASSERT_THAT(log.Texts(), Contains(StartsWith("Alarm journal damaged and set aside: ")));
    // The assertion above makes sure the loop finds an entry to check; otherwise it could pass
    // without checking one.
    for (const auto &entry : log.entries) {
        if (entry.second.rfind("Alarm journal", 0) == 0) {
            EXPECT_EQ(entry.first, platform::SystemLogLevel::Warning);
            EXPECT_THAT(entry.second, HasSubstr("set aside as " + journal + ".damaged"));
        }
    }
}

TEST_F(EventLogTest, ALostNodeIsWrittenOnceAMinuteWithItsCount)
{
    Open();
    host.Advance(100);
    node.statusTexts[1913] = "Node not reachable";
    // Five failures in a row: the first is written at once, the other four are only counted, which
    // gives the "4 times more" below.
    for (int read = 0; read < 5; ++read)
        node.AddFailingRead(1913);
    host.Advance(5000);
    EXPECT_THAT(log.Texts(),
                ElementsAre("Quorvel started",
                            "SCADA node lost: reading the alarm queue failed: RESULT 1913: "
                            "Node not reachable"));
    // The count appears only once the minute has passed; until then the exact list above allows no
    // second entry.
    host.Advance(60000);
    EXPECT_THAT(log.Texts(),
                Contains(AllOf(StartsWith("SCADA node lost"),
                               HasSubstr("(4 times more within a minute, the last shown)"))));
}

TEST_F(EventLogTest, AnUnreachableServerAndTheCommandsItMissedAreWritten)
{
    // No server can be created, so the alarm's command has nowhere to go and becomes an error
    // entry, while the missing server itself is only a warning.
    servers.createResult = E_FAIL;
    Open();
    host.Advance(100);
    node.AddItem({Alarm("P3")});
    host.Advance(1000);
    ASSERT_GE(log.entries.size(), 3u);
    EXPECT_THAT(log.entries[1].second, StartsWith("Paging server not found"));
    EXPECT_EQ(log.entries[1].first, platform::SystemLogLevel::Warning);
    const auto &missed = log.entries.back();
    EXPECT_EQ(missed.first, platform::SystemLogLevel::Error);
    EXPECT_THAT(missed.second,
                AllOf(StartsWith("Command not handed over to the paging server: "),
                      HasSubstr("SCADA1|P3"), HasSubstr("[send2(")));

    // Creation is tried again only after a number of ticks (kServerRetryTicks), so the test lets
    // ten seconds pass.
    servers.createResult = S_OK;
    host.Advance(10000);
    EXPECT_THAT(log.Texts(), Contains("Paging server created again"));
}

TEST_F(EventLogTest, AServerThatWentIsWrittenAsGoneAndCreatedAgain)
{
    Open();
    host.Advance(100);
    // Set after Open and the first advance, since servers.last needs a server that has been
    // created.
    servers.last->commandFailure = RPC_E_DISCONNECTED;
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    // The list is exact: a command that finds the server gone must not add a "Command not handed
    // over" entry when a new server can be created at once.
    EXPECT_THAT(
        log.Texts(),
        ElementsAre("Quorvel started", "Paging server gone", "Paging server created again"));
}

TEST_F(EventLogTest, WithoutAReporterNothingChanges)
{
    // Undoes what the constructor set, and has to come before Open. The failures that follow are
    // those of the unreachable server test, which do write entries when a reporter is there.
    events = nullptr;
    servers.createResult = E_FAIL;
    Open();
    host.Advance(100);
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    EXPECT_THAT(log.entries, IsEmpty());
}

} // namespace
