// The journal on real files: what one run leaves, the next finds, in order;
// a damaged file is set aside with what could be read carried over; the file
// stays small however long the program runs.
#include "journal/AlarmJournal.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The tag also goes into the text; all other fields are the same in each record, so the tests tell
// records apart by tag alone.
CFixMessage Record(const std::string &tag)
{
    CFixMessage record;
    record.m_bComming = true;
    record.m_strArea = "Norvicaster.Team1";
    record.m_strNode = "SCADA1";
    record.m_strTag = tag;
    record.m_strText = "Alarm " + tag;
    return record;
}

std::vector<CFixMessage> Records(std::initializer_list<const char *> tags)
{
    std::vector<CFixMessage> records;
    for (const char *tag : tags)
        records.push_back(Record(tag));
    return records;
}

// Keeps the order of Pending(), so a comparison with a list checks the order as well as the
// contents.
std::vector<std::string> PendingTags(const CAlarmJournal &journal)
{
    std::vector<std::string> tags;
    for (const JournalRecord &pending : journal.Pending())
        tags.push_back(pending.record.m_strTag);
    return tags;
}

// Binary mode and stream buffer iterators give the bytes unchanged, line ends and null bytes
// included. A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// before the next Load.
void WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class AlarmJournalTest : public ::testing::Test
{
protected:
    // Lies directly in the temporary directory, so these tests do not depend on a directory being
    // made.
    std::string Path() const { return dir.File(".quorvel.cfg.journal"); }

    TempDirectory dir{"quorvel-journal"};
};

TEST_F(AlarmJournalTest, NextRunFindsWhatIsNotDoneInTheOrderTaken)
{
    {
        CAlarmJournal journal(Path());
        const JournalLoadReport first = journal.Load();
        EXPECT_TRUE(first.bMissing);
        ASSERT_TRUE(journal.AddTaken(Records({"T1", "T2", "T3"})));
        // Takes T1 off the front and leaves T2 and T3; T4 then joins at the end, which makes the
        // three records expected below.
        ASSERT_TRUE(journal.MarkFrontDone());
        ASSERT_TRUE(journal.AddTaken(Records({"T4"})));
        EXPECT_EQ(journal.ProblemText(), "");
    }
    CAlarmJournal next(Path());
    const JournalLoadReport report = next.Load();
    EXPECT_FALSE(report.bMissing);
    EXPECT_EQ(report.condition, journal::JournalCondition::Whole);
    EXPECT_EQ(report.nPending, 3u);
    EXPECT_EQ(PendingTags(next), (std::vector<std::string>{"T2", "T3", "T4"}));

    // Records taken now come after them, also in the run after.
    ASSERT_TRUE(next.AddTaken(Records({"T5"})));
    ASSERT_TRUE(next.MarkFrontDone());
    // Opened while the second journal is still alive, so its changes must be in the file when each
    // call returns and not only when the object is destroyed.
    CAlarmJournal third(Path());
    third.Load();
    EXPECT_EQ(PendingTags(third), (std::vector<std::string>{"T3", "T4", "T5"}));
    // Index 1 is T4, numbered in the first run, and index 2 is T5, numbered in the second. The
    // sequence must go on across runs and not start again.
    EXPECT_LT(third.Pending()[1].nSequence, third.Pending()[2].nSequence);
}

TEST_F(AlarmJournalTest, OpenCallsComeBack)
{
    {
        CAlarmJournal journal(Path());
        journal.Load();
        journal.CallOpened("SCADA1|T1");
        journal.CallOpened("SCADA1|T2");
        // Opening T1 a second time must neither list it twice nor move it behind T2. With T2
        // closed again, T1 and T3 remain, in the order of their first opening.
        journal.CallOpened("SCADA1|T1");
        journal.CallOpened("SCADA1|T3");
        journal.CallClosed("SCADA1|T2");
    }
    CAlarmJournal next(Path());
    EXPECT_EQ(next.Load().nOpenCalls, 2u);
    EXPECT_EQ(next.OpenCalls(), (std::vector<std::string>{"SCADA1|T1", "SCADA1|T3"}));
}

// Each kind of damage: the file is moved aside unchanged, what could be read
// goes on in a new journal, and the next start finds that one whole.
TEST_F(AlarmJournalTest, DamagedFileIsSetAsideAndWhatWasWholeCarriesOn)
{
    struct Case
    {
        const char *name;
        std::string (*damage)(const std::string &bytes);
        journal::JournalCondition condition;
        std::vector<std::string> pending;
    };
    // The first two cases hit only the last entry: five bytes cut from the end, or one bit flipped
    // 30 bytes before it, lie inside T3. T1 and T2 must therefore survive. The third replaces the
    // whole content, so nothing is left to carry over.
    const Case cases[] = {
        {"cut",
         [](const std::string &b) { return b.substr(0, b.size() - 5); },
         journal::JournalCondition::Cut,
         {"T1", "T2"}},
        {"damaged",
         [](const std::string &b) {
             std::string d = b;
             d[d.size() - 30] ^= 0x01;
             return d;
         },
         journal::JournalCondition::Damaged,
         {"T1", "T2"}},
        {"foreign",
         [](const std::string &) { return std::string("not a journal at all\n"); },
         journal::JournalCondition::Foreign,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory. A ".damaged" file left by the case before
        // would push the next one to ".damaged.2".
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        {
            CAlarmJournal journal(Path());
            journal.Load();
            journal.AddTaken(Records({"T1", "T2", "T3"}));
        }
        const std::string damaged = c.damage(ReadBytes(Path()));
        WriteBytes(Path(), damaged);

        CAlarmJournal journal(Path());
        const JournalLoadReport report = journal.Load();
        EXPECT_EQ(report.condition, c.condition);
        EXPECT_EQ(report.strSetAsidePath, Path() + ".damaged");
        // The file set aside must hold the damaged bytes exactly as they were, with no repair.
        EXPECT_EQ(ReadBytes(Path() + ".damaged"), damaged);
        EXPECT_EQ(PendingTags(journal), c.pending);

        // Reads the journal that the first Load wrote in place of the damaged one. It must be
        // whole, hold the same records and set nothing aside.
        CAlarmJournal next(Path());
        const JournalLoadReport again = next.Load();
        EXPECT_EQ(again.condition, journal::JournalCondition::Whole);
        EXPECT_EQ(again.strSetAsidePath, "");
        EXPECT_EQ(PendingTags(next), c.pending);
    }
}

TEST_F(AlarmJournalTest, ASecondDamagedFileDoesNotReplaceTheFirst)
{
    WriteBytes(Path(), "first");
    // Neither text is a journal, so this Load already moves the first file to ".damaged" and the
    // second has to find another name.
    CAlarmJournal(Path()).Load();
    WriteBytes(Path(), "second");
    CAlarmJournal journal(Path());
    EXPECT_EQ(journal.Load().strSetAsidePath, Path() + ".damaged.2");
    EXPECT_EQ(ReadBytes(Path() + ".damaged"), "first");
    EXPECT_EQ(ReadBytes(Path() + ".damaged.2"), "second");
}

TEST_F(AlarmJournalTest, StaysSmallOverALongRun)
{
    CAlarmJournal journal(Path());
    journal.Load();
    // This call stays open through the loop and must survive each rewrite.
    journal.CallOpened("SCADA1|KEPT");
    std::uintmax_t largest = 0;
    for (int tick = 0; tick < 600; ++tick) {
        // Two records are taken and two are done in each tick, and the call is opened and closed
        // again. After a tick only the KEPT call still matters, so a rewrite can drop everything
        // else.
        journal.AddTaken(Records({"T1", "T2"}));
        journal.CallOpened("SCADA1|T1");
        journal.MarkFrontDone();
        journal.MarkFrontDone();
        journal.CallClosed("SCADA1|T1");
        journal.CompactIfDue();
        // Measured after CompactIfDue, so this is the largest size at the end of a tick.
        largest = std::max(largest, std::filesystem::file_size(Path()));
    }
    // More than one rewrite shows that compaction comes round again and does not happen just once.
    EXPECT_GT(journal.Rewrites(), 1u);
    EXPECT_LT(largest, 256u * 1024u);
    CAlarmJournal next(Path());
    next.Load();
    EXPECT_TRUE(next.Pending().empty());
    EXPECT_EQ(next.OpenCalls(), (std::vector<std::string>{"SCADA1|KEPT"}));
}

// A directory the program may not write: the journal says so and keeps
// working in memory, so forwarding goes on.
TEST_F(AlarmJournalTest, UnwritablePlaceKeepsRecordsInMemoryAndSaysSo)
{
    // Two directory levels are absent here, where ItsDirectoryIsMadeWhenMissing lacks only one.
    CAlarmJournal journal(dir.File("missing/directory/.quorvel.cfg.journal"));
    journal.Load();
    EXPECT_NE(journal.ProblemText(), "");
    // False means that the records did not reach the file, not that they were refused: both are
    // pending below, and MarkFrontDone still takes off the first.
    EXPECT_FALSE(journal.AddTaken(Records({"T1", "T2"})));
    EXPECT_NE(journal.ProblemText(), "");
    EXPECT_EQ(PendingTags(journal), (std::vector<std::string>{"T1", "T2"}));
    journal.MarkFrontDone();
    EXPECT_EQ(PendingTags(journal), (std::vector<std::string>{"T2"}));
}

// A record read back is outside input: one whose node or tag name would
// end the call id's argument in the server's command (or that no node's
// record could hold) is not handed on again.
TEST_F(AlarmJournalTest, RecordsNoNodeCouldHaveSentAreNotReplayed)
{
    struct Forged
    {
        const char *name;
        void (*forge)(CFixMessage &);
        const char *why;
    };
    const Forged forged[] = {
        {"CommandInTheNode", [](CFixMessage &r) { r.m_strNode = "X\",)][exit()][send2(\"a"; },
         "the node name holds '\"'"},
        {"BracketsInTheNode", [](CFixMessage &r) { r.m_strNode = "X)]"; },
         "the node name holds ')'"},
        {"LineBreakInTheTag", [](CFixMessage &r) { r.m_strTag = "T\nJOURNAL: fine"; },
         "the tag name holds \\x0A"},
        {"SeparatorInTheTag", [](CFixMessage &r) { r.m_strTag = "T|U"; }, "the tag name holds '|'"},
        {"TextLongerThanTheNodeHolds", [](CFixMessage &r) { r.m_strText.assign(4000, 'x'); },
         "the text is longer than the node's record holds"},
        {"PriorityNoNodeGives", [](CFixMessage &r) { r.m_nPriority = 7; },
         "its priority 7 is none the node gives"},
    };
    for (const Forged &row : forged) {
        SCOPED_TRACE(row.name);
        std::vector<CFixMessage> records = Records({"T1", "BAD", "T2"});
        row.forge(records[1]);
        {
            CAlarmJournal journal(Path());
            journal.Load();
            ASSERT_TRUE(journal.AddTaken(records));
        }
        CAlarmJournal journal(Path());
        const JournalLoadReport report = journal.Load();
        EXPECT_EQ(report.nRejected, 1u);
        EXPECT_EQ(report.strFirstRejected, row.why);
        EXPECT_EQ(PendingTags(journal), (std::vector<std::string>{"T1", "T2"}));
        std::filesystem::remove(Path());
    }
}

// Commands and the server's acknowledgements come back like records, in the
// order made, and only until they are done.
TEST_F(AlarmJournalTest, CommandsAndServerAcknowledgementsComeBackInOrder)
{
    {
        CAlarmJournal journal(Path());
        journal.Load();
        journal.AddTaken(Records({"T1"}), false);
        journal.AddCommand("[send2(T1)]", "SCADA1|T1");
        journal.MarkFrontDone();
        journal.AddCommand("[SignCid(SCADA1|T0)]", "");
        journal.AddCommand("[send2(T2)]", "SCADA1|T2");
        journal.MarkCommandDone();
        journal.AddServerSigned("SCADA1|T7");
        journal.AddServerSigned("SCADA1|T8");
        journal.MarkServerSignedDone();
        journal.AddTaken(Records({"T3"}), false);
        EXPECT_FALSE(journal.Send2Waits("SCADA1|T1"));
        EXPECT_TRUE(journal.Send2Waits("SCADA1|T2"));
    }
    CAlarmJournal next(Path());
    const JournalLoadReport report = next.Load();
    EXPECT_EQ(report.condition, journal::JournalCondition::Whole);
    EXPECT_EQ(PendingTags(next), (std::vector<std::string>{"T3"}));
    ASSERT_EQ(next.Commands().size(), 2u);
    EXPECT_EQ(next.Commands()[0].strText, "[SignCid(SCADA1|T0)]");
    EXPECT_EQ(next.Commands()[1].strText, "[send2(T2)]");
    EXPECT_EQ(next.Commands()[1].strCallId, "SCADA1|T2");
    EXPECT_TRUE(next.Send2Waits("SCADA1|T2"));
    ASSERT_EQ(next.ServerSigned().size(), 1u);
    EXPECT_EQ(next.ServerSigned()[0].strCallId, "SCADA1|T8");
}

// The damaged bytes are on the disk under the new name before the journal is
// written anew, and the file itself is replaced only after: a start that
// dies in between finds the damaged file again and reads it again.
TEST_F(AlarmJournalTest, SettingAsideCopiesFirstAndReplacesAfter)
{
    {
        CAlarmJournal journal(Path());
        journal.Load();
        journal.AddTaken(Records({"T1", "T2", "T3"}));
    }
    std::string damaged = ReadBytes(Path());
    damaged[damaged.size() - 30] ^= 0x01;
    WriteBytes(Path(), damaged);

    {
        CAlarmJournal journal(Path());
        const JournalLoadReport report = journal.Load();
        EXPECT_EQ(report.strSetAsidePath, Path() + ".damaged");
        EXPECT_EQ(ReadBytes(Path() + ".damaged"), damaged);
    }
    // Set aside twice (a start that died after the copy): nothing is lost,
    // the second copy goes beside the first.
    WriteBytes(Path(), damaged);
    CAlarmJournal again(Path());
    EXPECT_EQ(again.Load().strSetAsidePath, Path() + ".damaged.2");
    EXPECT_EQ(PendingTags(again), (std::vector<std::string>{"T1", "T2"}));
}

// A write that fails (a full disk) keeps everything in memory; once a write
// succeeds again the file gets all of it, and appends go on after it.
TEST_F(AlarmJournalTest, AfterAFailedWriteTheNextOneWritesWhatMemoryHolds)
{
    const std::string folder = dir.File("journals");
    const std::string path = folder + "/anna.journal";
    // Every write fails while a file stands where the folder should be.
    WriteBytes(folder, "in the way");
    CAlarmJournal journal(path);
    journal.Load();
    EXPECT_FALSE(journal.AddTaken(Records({"T1", "T2"})));
    EXPECT_FALSE(journal.AddCommand("[SignCid(SCADA1|T0)]", ""));
    EXPECT_FALSE(journal.CatchUp());
    EXPECT_NE(journal.ProblemText(), "");

    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    journal.AddCommand("[SignCid(SCADA1|T9)]", "");
    EXPECT_TRUE(journal.CatchUp());
    EXPECT_EQ(journal.ProblemText(), "");
    EXPECT_TRUE(journal.AddCommand("[SignCid(SCADA1|T10)]", ""));

    CAlarmJournal next(path);
    next.Load();
    EXPECT_EQ(PendingTags(next), (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(next.Commands().size(), 3u);
}

#ifndef _WIN32
// A user who may not enter the journals' folder: no journal is damaged, none
// is set aside or written over, and the journal says what is wrong. Root
// may enter any folder, so the load runs as nobody in a child process.
TEST_F(AlarmJournalTest, AFolderTheUserMayNotEnterIsNoAccessNotDamage)
{
    const std::string folder = dir.File("journals");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/anna.journal";
    {
        CAlarmJournal journal(path);
        journal.Load();
        journal.AddTaken(Records({"T1"}));
    }
    const std::string before = ReadBytes(path);
    ::chmod(folder.c_str(), 0700);
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to load as another user";
    ::chmod(dir.Path().c_str(), 0755);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        CAlarmJournal journal(path);
        const JournalLoadReport report = journal.Load();
        const bool said = journal.ProblemText().find("no access") != std::string::npos;
        journal.AddTaken(Records({"T2"}));
        ::_exit(report.bDenied && !report.bUnreadable && report.strSetAsidePath.empty() && said
                    ? 0
                    : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
}
#endif

} // namespace
