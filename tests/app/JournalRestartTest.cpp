// The window logic across restarts: what one run took and did not hand over,
// the next run hands over first; the open calls come back, so both
// acknowledgement directions go on; a long outage stops the taking of
// records at a bound instead of filling the disk.
#include "platform/PrivateFolder.h"
#include "platform/UserName.h"
#include "server/ServerStatusText.h"
#include "tests/app/DialogFixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

class JournalRestartTest : public DialogTest
{
protected:
    void WriteSigningProfile()
    {
        WriteProfile("[Signing]\r\nSignFixToNorv=1\r\nSignNorvToFix=1\r\n");
    }

    // Ends this run as a kill would: nothing of the window's end runs, and
    // no record is written on the way out.
    void Kill()
    {
        if (dlg->m_nTimer != 0)
            host.KillTimer(dlg->m_nTimer);
        dlg.reset();
    }

    std::vector<std::string> SentTags() const
    {
        std::vector<std::string> tags;
        for (const std::string &command : servers.Commands()) {
            const auto at = command.find("send2(");
            if (at != std::string::npos)
                tags.push_back(command.substr(command.find("SCADA1|") + 7, 2));
        }
        return tags;
    }
};

TEST_F(JournalRestartTest, RecordsNotHandedOverAreReplayedFirstAfterARestart)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open();
    host.Advance(100);
    node.AddItem({Alarm("T1"), Alarm("T2")});
    host.Advance(1000);
    ASSERT_EQ(host.GetControlText(IDC_STATUS),
              "2 Alarme warten - " + FormatServerNotFound(REGDB_E_CLASSNOTREG));
    Kill();

    // The next run: the server is there, and a new alarm waits in the node.
    servers.createResult = S_OK;
    trace.events.clear();
    node.AddItem({Alarm("T3")});
    Open();
    host.Advance(1100);

    EXPECT_THAT(SentTags(), ElementsAre("T1", "T2", "T3"));
    EXPECT_THAT(
        trace.Printed(),
        Contains("JOURNAL: 2 records of the last run not handed over yet are replayed first\n"));
}

TEST_F(JournalRestartTest, RecordsHandedOverAreNotSentAgain)
{
    Open();
    host.Advance(100);
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    ASSERT_THAT(SentTags(), ElementsAre("T1"));
    Kill();

    servers.log.clear();
    node.AddItem({Alarm("T2")});
    Open();
    host.Advance(1100);
    EXPECT_THAT(SentTags(), ElementsAre("T2"));
}

TEST_F(JournalRestartTest, ACommandTheServerRefusesIsDoneAndNotRetried)
{
    Open();
    host.Advance(100);
    servers.last->commandFailure = E_FAIL;
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    servers.last->commandFailure = S_OK;
    node.AddItem({Alarm("T2")});
    host.Advance(1000);

    EXPECT_THAT(SentTags(), ElementsAre("T1", "T2"));
    EXPECT_EQ(host.GetControlText(IDC_STATUS).find("wartet"), std::string::npos);
}

TEST_F(JournalRestartTest, OpenCallsComeBackForBothDirectionsOfAcknowledgement)
{
    WriteSigningProfile();
    Open();
    host.Advance(100);
    node.AddItem({Alarm("T1"), Alarm("T2")});
    host.Advance(1000);
    ASSERT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T1", "SCADA1|T2"));
    Kill();

    // T1 is acknowledged in the node while the program is down.
    node.SetAcknowledged("SCADA1", "T1");
    servers.log.clear();
    node.calls.clear();
    Open();
    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T1", "SCADA1|T2"));
    host.Advance(1100);

    // The sign step reports it without waiting for another alarm.
    EXPECT_THAT(servers.Commands(), Contains("[SignCid(SCADA1|T1)]"));
    // The server reports T2 signed: B_NALM of a call from the last run.
    servers.last->FireEvent("[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T2\")]");
    EXPECT_THAT(node.calls, Contains("Ack SCADA1 T2"));
    EXPECT_THAT(dlg->m_OpenCallIds, IsEmpty());
    Kill();

    Open();
    EXPECT_THAT(dlg->m_OpenCallIds, IsEmpty());
}

TEST_F(JournalRestartTest, PastTheBoundNothingMoreIsTakenUntilTheBacklogShrinks)
{
    {
        // A long outage's worth of records left by an earlier run.
        std::filesystem::create_directories(std::filesystem::path(JournalPath()).parent_path());
        CAlarmJournal journal(JournalPath());
        journal.Load();
        std::vector<CFixMessage> records(CQuorvelDlg::kBacklogBound, Alarm("T1"));
        ASSERT_TRUE(journal.AddTaken(records));
    }
    servers.createResult = REGDB_E_CLASSNOTREG;
    node.AddItem({Alarm("T2")});
    Open();
    host.Advance(1100);

    EXPECT_EQ(node.reads, 0);
    EXPECT_EQ(node.queue.size(), 1u);
    EXPECT_THAT(host.GetControlText(IDC_STATUS),
                HasSubstr("10000 Alarme warten, keine weiteren werden gelesen"));
    EXPECT_THAT(trace.Printed(), Contains(HasSubstr("no more are taken from the node")));

    // The server comes back: the backlog drains a share at every tick, so
    // the poll cycle is never held long, and the node is read again.
    servers.createResult = S_OK;
    host.Advance(11000);
    const std::size_t sentSoon = SentTags().size();
    EXPECT_GT(sentSoon, 0u);
    EXPECT_LE(sentSoon, 11 * CQuorvelDlg::kHandOversPerTick);
    EXPECT_THAT(host.GetControlText(IDC_STATUS), Not(HasSubstr("Norvicaster")));
    host.Advance(1000 * (CQuorvelDlg::kBacklogBound / CQuorvelDlg::kHandOversPerTick + 5));
    EXPECT_EQ(SentTags().size(), CQuorvelDlg::kBacklogBound + 1);
    EXPECT_EQ(SentTags().back(), "T2");
    EXPECT_THAT(trace.Printed(), Contains("NORV: alarms are taken from the node again\n"));
}

TEST_F(JournalRestartTest, DamagedJournalIsSetAsideAndForwardingGoesOn)
{
    std::filesystem::create_directories(std::filesystem::path(JournalPath()).parent_path());
    std::ofstream(JournalPath(), std::ios::binary) << "QVJOURNL\x01garbage";
    Open();
    host.Advance(100);
    node.AddItem({Alarm("T1")});
    host.Advance(1000);

    EXPECT_THAT(SentTags(), ElementsAre("T1"));
    EXPECT_TRUE(std::filesystem::exists(JournalPath() + ".damaged"));
    EXPECT_THAT(trace.Printed(), Contains(HasSubstr("set aside as " + JournalPath() + ".damaged")));
}

TEST_F(JournalRestartTest, AForgedRecordIsNotHandedOnAndTheStartSaysSo)
{
    {
        std::filesystem::create_directories(std::filesystem::path(JournalPath()).parent_path());
        CAlarmJournal journal(JournalPath());
        journal.Load();
        CFixMessage forged = Alarm("T1");
        forged.m_strNode = "X\",)][exit()][send2(\"Team1";
        ASSERT_TRUE(journal.AddTaken({forged, Alarm("T2")}));
    }
    Open();
    host.Advance(1100);

    EXPECT_THAT(SentTags(), ElementsAre("T2"));
    for (const std::string &command : servers.Commands())
        EXPECT_THAT(command, Not(HasSubstr("exit"))) << command;
    EXPECT_THAT(trace.Printed(),
                Contains(HasSubstr("1 records read back from " + JournalPath()
                                   + " are no records of the node (the first: the node name "
                                     "holds '\"'); they are not handed on")));
}

TEST_F(JournalRestartTest, TheJournalLivesInTheUsersOwnStateFolder)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open();
    host.Advance(100);
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    EXPECT_TRUE(std::filesystem::is_regular_file(JournalPath()));
    const std::string folder = std::filesystem::path(JournalPath()).parent_path().string();
    EXPECT_EQ(platform::WhyDirectoryNotOurs(folder), "");
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
#endif
    // Nothing beside the profile.
    EXPECT_FALSE(std::filesystem::exists(dir.File(".quorvel.cfg.journals")));
}

#ifndef _WIN32
// The journal's folder is a link (to a folder another user may write): it is
// not used; the status line and the trace say why, and alarms still go on,
// kept in memory.
TEST_F(JournalRestartTest, AFolderThatIsNotTheUsersOwnIsNotUsedAndSaysSo)
{
    const std::filesystem::path folder = std::filesystem::path(JournalPath()).parent_path();
    std::filesystem::create_directories(dir.File("elsewhere"));
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::create_directory_symlink(dir.File("elsewhere"), folder);
    Open();
    host.Advance(100);
    EXPECT_THAT(trace.Printed(),
                Contains("JOURNAL: " + folder.string()
                         + " cannot be the journal's folder: a symbolic link; taken alarms are "
                           "kept in memory only\n"));
    node.AddItem({Alarm("T1")});
    host.Advance(1000);
    EXPECT_THAT(SentTags(), ElementsAre("T1"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("elsewhere")));
}
#endif

} // namespace
