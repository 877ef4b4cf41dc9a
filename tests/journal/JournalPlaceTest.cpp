// Where a copy keeps its journal: a folder of the user's alone, a name by
// the user's id and the profile, one journal per running copy; what is
// under a journal's name but is no file of the user's own is neither read
// nor written, and the start goes on with a journal that works.
#include "journal/JournalPlace.h"
#include "journal/JournalOpening.h"
#include "platform/DurableFile.h"
#include "platform/PrivateFolder.h"
#include "tests/journal/JournalTestFiles.h"
#include "tests/support/NamedRows.h"
#include "tests/support/TempDirectory.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace journal_files;

namespace {

using named_rows::PrintTo;

mode_t ModeOf(const std::string &path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

using JournalPlaceTest = JournalFolderTest;

TEST_F(JournalPlaceTest, NamedByTheUsersIdAndTheProfileInTheStateFolder)
{
    EXPECT_EQ(journal::JournalDirectory("/home/anna/.local/state"),
              "/home/anna/.local/state/quorvel");
    EXPECT_EQ(journal::JournalDirectory(""), "");
    const std::string first = journal::JournalFileName("1001", "/opt/quorvel/quorvel.cfg", 1);
    EXPECT_THAT(first, ::testing::MatchesRegex("1001-[0-9a-f]{16}\\.journal"));
    EXPECT_EQ(journal::JournalFileName("1001", "/opt/quorvel/quorvel.cfg", 2),
              first.substr(0, first.size() - 8) + "-2.journal");
    // Two profiles, two users: four names.
    EXPECT_NE(journal::JournalFileName("1001", "/opt/other/quorvel.cfg", 1), first);
    EXPECT_NE(journal::JournalFileName("1002", "/opt/quorvel/quorvel.cfg", 1), first);
    EXPECT_EQ(platform::CurrentUserId(), std::to_string(::geteuid()));
    // The old folder beside the profile, only to take a journal over.
    EXPECT_EQ(journal::LegacyJournalPath("/opt/q/quorvel.cfg", "anna"),
              "/opt/q/.quorvel.cfg.journals/anna.journal");
}

TEST_F(JournalPlaceTest, TheFolderIsMadeForTheUserAlone)
{
    const journal::OpenedJournal opened = Start();
    EXPECT_EQ(opened.strFolderProblem, "");
    EXPECT_EQ(opened.journal->Path(), CopyPath(1));
    EXPECT_EQ(ModeOf(Directory()), 0700u);
    EXPECT_TRUE(opened.journal->AddTaken({Record("T1")}));
    EXPECT_EQ(ModeOf(CopyPath(1)), 0600u);

    // A folder of the user's made by hand with wider rights is narrowed.
    const std::string other = dir.File("hand/quorvel");
    std::filesystem::create_directories(other);
    ::chmod(other.c_str(), 0777);
    EXPECT_EQ(platform::EnsurePrivateDirectory(other), "");
    EXPECT_EQ(ModeOf(other), 0700u);
}

TEST_F(JournalPlaceTest, AFolderThatIsALinkIsNotUsedAndTheJournalWorksInMemory)
{
    std::filesystem::create_directories(dir.File("elsewhere"));
    std::filesystem::create_directories(dir.File("state"));
    std::filesystem::create_directory_symlink(dir.File("elsewhere"), Directory());
    const journal::OpenedJournal opened = Start();
    EXPECT_EQ(opened.strFolderProblem, "a symbolic link");
    EXPECT_EQ(opened.journal->Path(), "");
    EXPECT_FALSE(opened.journal->AddTaken({Record("T1")}));
    EXPECT_THAT(PendingTags(*opened.journal), ElementsAre("T1"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("elsewhere")));
}

struct NotOursCase
{
    const char *name;
    std::function<void(const std::string &path, const std::string &dir)> put;
    const char *why;
};

class JournalNotOurs : public JournalPlaceTest, public ::testing::WithParamInterface<NotOursCase>
{
};

// What may stand under the journal's name in the user's own folder (put
// there by hand, by another program, or left from a copy of the folder).
TEST_P(JournalNotOurs, IsNeitherReadNorWrittenAndAnotherNameIsUsed)
{
    std::filesystem::create_directories(dir.File("state"));
    ASSERT_EQ(platform::EnsurePrivateDirectory(Directory()), "");
    GetParam().put(CopyPath(1), dir.Path());
    const std::string before = ReadBytes(dir.File("target"));

    {
        const journal::OpenedJournal opened = Start();
        ASSERT_THAT(opened.notOurs, ElementsAre(CopyPath(1) + " is " + GetParam().why));
        EXPECT_EQ(opened.journal->Path(), CopyPath(2));
        EXPECT_THAT(PendingTags(*opened.journal), IsEmpty()) << "a forged record was read";
        EXPECT_TRUE(opened.journal->AddTaken({Record("MINE")}));
    }
    EXPECT_EQ(ReadBytes(dir.File("target")), before) << "written through";
    // The next start finds its own record again, in the journal that works.
    const journal::OpenedJournal again = Start();
    EXPECT_EQ(again.journal->Path(), CopyPath(2));
    EXPECT_THAT(PendingTags(*again.journal), ElementsAre("MINE"));
}

void MakeTarget(const std::string &dir)
{
    WriteBytes(dir + "/target", JournalBytes({Record("FORGED")}));
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, JournalNotOurs,
    ::testing::Values(NotOursCase{"SymbolicLinkToAForgedJournal",
                                  [](const std::string &path, const std::string &dir) {
                                      MakeTarget(dir);
                                      std::filesystem::create_symlink(dir + "/target", path);
                                  },
                                  "a symbolic link"},
                      NotOursCase{"HardLinkToAnotherFile",
                                  [](const std::string &path, const std::string &dir) {
                                      MakeTarget(dir);
                                      std::filesystem::create_hard_link(dir + "/target", path);
                                  },
                                  "a file of 2 names (hard links)"},
                      NotOursCase{"NamedPipe",
                                  [](const std::string &path, const std::string &) {
                                      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                  },
                                  "a named pipe"},
                      NotOursCase{"Folder",
                                  [](const std::string &path, const std::string &) {
                                      std::filesystem::create_directory(path);
                                  },
                                  "a folder"},
                      NotOursCase{"FileOthersMayWrite",
                                  [](const std::string &path, const std::string &) {
                                      WriteBytes(path, JournalBytes({Record("FORGED")}));
                                      ::chmod(path.c_str(), 0666);
                                  },
                                  "writable by other users"}),
    named_rows::RowName());

TEST_F(JournalPlaceTest, ASecondCopyHasAJournalOfItsOwn)
{
    journal::OpenedJournal first = Start();
    ASSERT_TRUE(first.journal->AddTaken({Record("FIRST")}));
    {
        journal::OpenedJournal second = Start();
        EXPECT_EQ(second.journal->Path(), CopyPath(2));
        // The first copy's waiting record is its own: not replayed here.
        EXPECT_THAT(PendingTags(*second.journal), IsEmpty());
        EXPECT_THAT(second.takenOver, IsEmpty());
        ASSERT_TRUE(second.journal->AddTaken({Record("SECOND")}));
        // The second start did not replace the file the first appends to.
        ASSERT_TRUE(first.journal->AddTaken({Record("FIRST2")}));
    }
    // The second copy is gone; the first goes on; a third start takes over
    // what the second left.
    journal::OpenedJournal third = Start();
    EXPECT_EQ(third.journal->Path(), CopyPath(2));
    EXPECT_THAT(PendingTags(*third.journal), ElementsAre("SECOND"));
    first.journal.reset();

    // The first is gone too: a start takes over its records, once.
    journal::OpenedJournal fourth = Start();
    EXPECT_EQ(fourth.journal->Path(), CopyPath(1));
    EXPECT_THAT(PendingTags(*fourth.journal), ElementsAre("FIRST", "FIRST2"));
    EXPECT_FALSE(std::filesystem::exists(CopyPath(3)));
}

TEST_F(JournalPlaceTest, ACopyThatIsGoneHasItsRecordsTakenOverOnce)
{
    {
        journal::OpenedJournal first = Start();
        journal::OpenedJournal second = Start();
        ASSERT_TRUE(first.journal->AddTaken({Record("A1")}));
        ASSERT_TRUE(second.journal->AddTaken({Record("B1"), Record("B2")}));
        ASSERT_TRUE(second.journal->CallOpened("SCADA1|B0"));
    }
    journal::OpenedJournal next = Start();
    EXPECT_EQ(next.journal->Path(), CopyPath(1));
    EXPECT_THAT(PendingTags(*next.journal), ElementsAre("A1", "B1", "B2"));
    EXPECT_THAT(next.journal->OpenCalls(), ElementsAre("SCADA1|B0"));
    ASSERT_EQ(next.takenOver.size(), 1u);
    EXPECT_EQ(next.takenOver[0].path, CopyPath(2));
    EXPECT_FALSE(std::filesystem::exists(CopyPath(2)));
    next.journal.reset();
    // Stored in the journal that took them over.
    EXPECT_THAT(PendingTags(*Start().journal), ElementsAre("A1", "B1", "B2"));
}

TEST_F(JournalPlaceTest, AJournalLeftInTheOldFolderIsTakenOverOnce)
{
    const std::string legacy = journal::LegacyJournalPath(Profile(), "anna");
    std::filesystem::create_directories(std::filesystem::path(legacy).parent_path());
    WriteBytes(legacy, JournalBytes({Record("OLD1"), Record("OLD2")}));
    ::chmod(legacy.c_str(), 0600);
    {
        journal::OpenedJournal opened = Start(legacy);
        EXPECT_THAT(PendingTags(*opened.journal), ElementsAre("OLD1", "OLD2"));
        ASSERT_EQ(opened.takenOver.size(), 1u);
        EXPECT_TRUE(opened.takenOver[0].bEarlierVersion);
        EXPECT_FALSE(std::filesystem::exists(legacy));
    }
    EXPECT_THAT(PendingTags(*Start(legacy).journal), ElementsAre("OLD1", "OLD2"));
}

TEST_F(JournalPlaceTest, ALinkInTheOldFolderIsNotTakenOver)
{
    const std::string legacy = journal::LegacyJournalPath(Profile(), "anna");
    std::filesystem::create_directories(std::filesystem::path(legacy).parent_path());
    MakeTarget(dir.Path());
    std::filesystem::create_symlink(dir.File("target"), legacy);
    const journal::OpenedJournal opened = Start(legacy);
    EXPECT_THAT(opened.notOurs, ElementsAre(legacy + " is a symbolic link"));
    EXPECT_THAT(PendingTags(*opened.journal), IsEmpty());
    EXPECT_TRUE(std::filesystem::is_symlink(legacy));
}

// Two copies as processes, each killed while it runs: the lock goes with
// the process, and the next start takes over what the killed copy left,
// never what the running one holds.
TEST_F(JournalPlaceTest, TwoRunningCopiesEitherKilledLoseNothingAndPageNothingTwice)
{
    auto run = [this](const std::string &tag, int ready) {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        journal::OpenedJournal opened = Start();
        const bool fine = PendingTags(*opened.journal).empty()
            && opened.journal->AddTaken({Record(tag)}) && ::write(ready, "r", 1) == 1;
        if (!fine)
            ::_exit(1);
        for (;;)
            ::pause();
    };
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    char ready = 0;
    const pid_t first = run("FIRST", pipeEnds[1]);
    ASSERT_EQ(::read(pipeEnds[0], &ready, 1), 1);
    const pid_t second = run("SECOND", pipeEnds[1]);
    ASSERT_EQ(::read(pipeEnds[0], &ready, 1), 1);

    // The first is killed; a start takes over its record, not the second's.
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    {
        journal::OpenedJournal next = Start();
        EXPECT_EQ(next.journal->Path(), CopyPath(1));
        EXPECT_THAT(PendingTags(*next.journal), ElementsAre("FIRST"));
    }
    // Now the second: the next start has both, each once.
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
    journal::OpenedJournal last = Start();
    EXPECT_THAT(PendingTags(*last.journal), ElementsAre("FIRST", "SECOND"));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

} // namespace
