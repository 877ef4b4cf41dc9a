// The link to the paging server while the program runs: a server that has
// gone is made anew and gets the same command, a server that is not there is
// looked for again now and then, and no failing command goes unreported.
#include "tests/app/DialogFixture.h"
#include "server/ServerStatusText.h"

#include <gmock/gmock.h>

#include <algorithm>

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

class ServerRecoveryTest : public DialogTest
{
protected:
    void OpenDetected()
    {
        Open();
        host.Advance(100);
        ASSERT_EQ(dlg->m_nTimer, 2);
        servers.log.clear();
        trace.events.clear();
    }

    // The commands naming this tag's call id, in the order handed over.
    std::size_t CommandsFor(const std::string &tag) const
    {
        const auto commands = servers.Commands();
        return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [&](const std::string &c) {
            return c.find("SCADA1|" + tag) != std::string::npos;
        }));
    }

    std::string Status() const { return host.GetControlText(IDC_STATUS); }
};

TEST_F(ServerRecoveryTest, ServerGoneIsMadeAnewAdvisedAgainAndGetsTheSameCommand)
{
    OpenDetected();
    servers.last->commandFailure = RPC_E_DISCONNECTED;
    node.AddItem({Alarm("T1")});

    host.Advance(1000);

    ASSERT_EQ(servers.creations, 2);
    EXPECT_THAT(servers.log, ElementsAre(AllOf(StartsWith("command [send2("), HasSubstr("SCADA1|T1")),
                                         "unadvise 42", "released", "advise",
                                         AllOf(StartsWith("command [send2("), HasSubstr("SCADA1|T1"))));
    EXPECT_EQ(servers.last->AdvisedSinks(), 1u);
    EXPECT_EQ(Status(), node.versionText);
    EXPECT_THAT(trace.Printed(), Contains("NORV: server created\n"));

    // The new server is the one that gets the next alarm, and its events arrive.
    node.AddItem({Alarm("T2")});
    host.Advance(1000);
    EXPECT_EQ(CommandsFor("T2"), 1u);
    EXPECT_EQ(servers.creations, 2);
}

TEST_F(ServerRecoveryTest, ServerGoneAndNoneToBeMadeLeavesTheRecordsWaitingInOrder)
{
    OpenDetected();
    servers.last->commandFailure = RPC_E_DISCONNECTED;
    servers.createResult = REGDB_E_CLASSNOTREG;
    node.AddItem({Alarm("T1"), Alarm("T2")});

    host.Advance(1000);

    // Created anew once in this tick; the records wait behind the first.
    EXPECT_EQ(servers.creations, 2);
    EXPECT_EQ(CommandsFor("T1"), 1u);
    EXPECT_EQ(CommandsFor("T2"), 0u);
    EXPECT_EQ(Status(), "2 Alarme warten - " + FormatServerNotFound(REGDB_E_CLASSNOTREG));
    // The whole text is the line's tool tip: the line is narrower.
    EXPECT_EQ(host.GetControlToolTip(IDC_STATUS), Status());
    const auto printed = trace.Printed();
    EXPECT_THAT(printed, Contains("NORV: " + FormatServerNotFound(REGDB_E_CLASSNOTREG) + "\n"));
    EXPECT_THAT(printed, Contains(AllOf(StartsWith("NORV: " + FormatServerNotFound(REGDB_E_CLASSNOTREG)
                                                   + " - not handed over: [send2("),
                                        HasSubstr("SCADA1|T1"))));
    EXPECT_THAT(printed, Contains("NORV: 2 alarms wait for the server\n"));
    // Polling goes on, and the alarms are still taken.
    EXPECT_EQ(dlg->m_nTimer, 2);
    node.AddItem({Alarm("T3")});
    host.Advance(1000);
    EXPECT_THAT(trace.Printed(), Contains("NORV: 3 alarms wait for the server\n"));

    // The server comes back: the waiting records go first, in order.
    servers.createResult = S_OK;
    servers.log.clear();
    host.Advance(10000);
    std::vector<std::string> tags;
    for (const std::string &command : servers.Commands())
        tags.push_back(command.substr(command.find("SCADA1|")));
    EXPECT_THAT(tags, ElementsAre("SCADA1|T1\",)]", "SCADA1|T2\",)]", "SCADA1|T3\",)]"));
    EXPECT_EQ(Status(), node.versionText);
    EXPECT_THAT(trace.Printed(), Contains("NORV: every waiting alarm has been handed over\n"));
    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T1", "SCADA1|T2", "SCADA1|T3"));
}

TEST_F(ServerRecoveryTest, AtMostOneNewServerPerTickAndOneRetryPerCommand)
{
    OpenDetected();
    servers.last->commandFailure = RPC_E_DISCONNECTED;
    // Every server made from now on is gone at once as well.
    servers.onAdvise = [this] { servers.last->commandFailure = RPC_E_DISCONNECTED; };
    node.AddItem({Alarm("T1"), Alarm("T2"), Alarm("T3")});

    host.Advance(1000);

    EXPECT_EQ(servers.creations, 2);
    // T1 went to the old and the new server; T2 and T3 wait behind it.
    EXPECT_EQ(CommandsFor("T1"), 2u);
    EXPECT_EQ(CommandsFor("T2"), 0u);
    EXPECT_EQ(CommandsFor("T3"), 0u);
    EXPECT_EQ(Status(), "3 Alarme warten - " + FormatServerCommandFailed(RPC_E_DISCONNECTED));

    // The next tick may make one again, and tries the oldest record again.
    node.AddItem({Alarm("T4")});
    host.Advance(1000);
    EXPECT_EQ(servers.creations, 3);
    EXPECT_EQ(CommandsFor("T1"), 4u);
    EXPECT_EQ(CommandsFor("T4"), 0u);
}

TEST_F(ServerRecoveryTest, NoServerAtStartIsLookedForAgainUntilOneAnswers)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open();
    host.Advance(100);  // detection
    ASSERT_EQ(servers.creations, 1);
    EXPECT_EQ(Status(), node.versionText);

    // The first poll tick looks again, and says so while there is none.
    host.Advance(1000);
    EXPECT_EQ(servers.creations, 2);
    EXPECT_EQ(Status(), FormatServerNotFound(REGDB_E_CLASSNOTREG));
    EXPECT_THAT(trace.Printed(), Contains("NORV: " + FormatServerNotFound(REGDB_E_CLASSNOTREG) + "\n"));

    // Then once every ten ticks.
    host.Advance(9000);
    EXPECT_EQ(servers.creations, 2);
    host.Advance(1000);
    EXPECT_EQ(servers.creations, 3);

    // The server comes up: the next look finds it, advises the sink, and
    // the alarms reach it.
    servers.createResult = S_OK;
    host.Advance(10000);
    ASSERT_EQ(servers.creations, 4);
    EXPECT_THAT(servers.log, ElementsAre("advise"));
    EXPECT_EQ(Status(), node.versionText);
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    EXPECT_EQ(CommandsFor("T1"), 1u);
    EXPECT_EQ(servers.creations, 4);
}

TEST_F(ServerRecoveryTest, AlarmWhileThereIsNoServerIsReadTranslatedAndReported)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open();
    host.Advance(1100);
    trace.events.clear();
    node.AddItem({Alarm("T1")});

    host.Advance(1000);

    EXPECT_THAT(node.queue, IsEmpty());
    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T1"));
    EXPECT_THAT(trace.Printed(), Contains(AllOf(HasSubstr("not handed over: [send2("), HasSubstr("SCADA1|T1"))));
    EXPECT_EQ(Status(), "1 Alarm wartet - " + FormatServerNotFound(REGDB_E_CLASSNOTREG));
}

TEST_F(ServerRecoveryTest, ServerThatCameUpBetweenLooksGetsTheCommandThatFoundNone)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open();
    host.Advance(1100);  // detection and the first poll tick's look
    ASSERT_EQ(servers.creations, 2);
    servers.createResult = S_OK;
    node.AddItem({Alarm("T1")});

    host.Advance(1000);

    EXPECT_EQ(servers.creations, 3);
    EXPECT_THAT(servers.log, ElementsAre("advise", AllOf(StartsWith("command [send2("), HasSubstr("SCADA1|T1"))));
}

TEST_F(ServerRecoveryTest, FailingCommandOfAPresentServerIsReportedAndTheServerKept)
{
    OpenDetected();
    servers.last->commandFailure = E_FAIL;
    node.AddItem({Alarm("T1")});

    host.Advance(1000);

    EXPECT_EQ(servers.creations, 1);
    EXPECT_EQ(Status(), FormatServerCommandFailed(E_FAIL));
    EXPECT_THAT(trace.Printed(), Contains(AllOf(StartsWith("NORV: " + FormatServerCommandFailed(E_FAIL) + ": [send2("),
                                                HasSubstr("SCADA1|T1"))));
}

TEST_F(ServerRecoveryTest, HealthyServerWritesNothingNew)
{
    OpenDetected();
    node.AddItem({Alarm("T1")});

    host.Advance(1000);

    EXPECT_EQ(servers.creations, 1);
    EXPECT_EQ(Status(), node.versionText);
    // The tag-type line is always written; nothing about the server is.
    for (const std::string &line : trace.Printed())
        EXPECT_THAT(line, Not(StartsWith("NORV:")));
}

TEST_F(ServerRecoveryTest, GoodbyeToAServerThatHasGoneMakesNoNewOne)
{
    OpenDetected();
    servers.last->commandFailure = RPC_E_DISCONNECTED;

    dlg->OnDestroy();

    EXPECT_EQ(servers.creations, 1);
    EXPECT_THAT(servers.log, ElementsAre("command [exit()]", "unadvise 42", "released"));
}

TEST_F(ServerRecoveryTest, AfterACloseRequestEveryRecordTakenIsStillForwarded)
{
    OpenDetected();
    // The close request comes while the first record's command waits.
    servers.last->onCommand = [this](const std::string &command) {
        if (command.find("SCADA1|T1") != std::string::npos)
            dlg->OnCancelCommand(false);
    };
    node.AddItem({Alarm("T1"), Alarm("T2")});  // one item, two records
    node.AddItem({Alarm("T3")});

    host.Advance(1000);

    EXPECT_THAT(host.endResults, ElementsAre(IDCANCEL));
    // The tick took both items before it forwarded the first record; every
    // record taken is forwarded, and nothing more is read.
    EXPECT_EQ(CommandsFor("T1"), 1u);
    EXPECT_EQ(CommandsFor("T2"), 1u);
    EXPECT_EQ(CommandsFor("T3"), 1u);
    node.AddItem({Alarm("T4")});
    host.Advance(1000);
    EXPECT_EQ(node.queue.size(), 1u);
}

} // namespace
