// The journal's place on every system: a folder the program makes for the
// user, a name by the user's id (the SID on Windows), one journal per running
// copy, and a folder or another's file under the journal's name left alone.
#include "journal/JournalOpening.h"
#include "platform/DurableFile.h"
#include "platform/PrivateFolder.h"
#include "tests/journal/JournalTestFiles.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace journal_files;

namespace {

using JournalSeatTest = JournalFolderTest;

TEST_F(JournalSeatTest, TheUsersOwnFolderAndNameHoldTheJournal)
{
#ifdef _WIN32
    // A Windows SID in text form begins with "S-1-"; rfind with position 0 tests for just that
    // prefix.
    EXPECT_EQ(platform::CurrentUserId().rfind("S-1-", 0), 0u) << platform::CurrentUserId();
    EXPECT_EQ(Directory(), dir.File("state") + "/Quorvel");
#else
    EXPECT_EQ(Directory(), dir.File("state") + "/quorvel");
#endif
    // Makes only the state folder. The journal's own folder below it is left for Start to make.
    std::filesystem::create_directories(dir.File("state"));
    {
        // The block ends this copy before the next start. Were it still running, the next one
        // would get CopyPath(2).
        journal::OpenedJournal opened = Start();
        EXPECT_EQ(opened.strFolderProblem, "");
        EXPECT_EQ(opened.journal->Path(), CopyPath(1));
        ASSERT_TRUE(opened.journal->AddTaken({Record("T1")}));
        EXPECT_EQ(platform::WhyDirectoryNotOurs(Directory()), "");
    }
    const journal::OpenedJournal again = Start();
    EXPECT_EQ(again.journal->Path(), CopyPath(1));
    // The message is evaluated only when the check fails, so notOurs[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(again.notOurs.empty()) << again.notOurs[0];
    EXPECT_EQ(PendingTags(*again.journal), std::vector<std::string>{"T1"});
}

TEST_F(JournalSeatTest, ASecondCopyWritesAJournalOfItsOwn)
{
    std::filesystem::create_directories(dir.File("state"));
    journal::OpenedJournal first = Start();
    ASSERT_TRUE(first.journal->AddTaken({Record("FIRST")}));
    {
        journal::OpenedJournal second = Start();
        EXPECT_EQ(second.journal->Path(), CopyPath(2));
        EXPECT_TRUE(second.journal->Pending().empty());
        ASSERT_TRUE(second.journal->AddTaken({Record("SECOND")}));
    }
    // The second copy ended with its block; this ends the first, so both journals are free to be
    // taken over.
    first.journal.reset();
    const journal::OpenedJournal next = Start();
    // The start reopens the first journal and adds the second's record behind its own, then the
    // second file is gone.
    EXPECT_EQ(PendingTags(*next.journal), (std::vector<std::string>{"FIRST", "SECOND"}));
    EXPECT_FALSE(platform::DurablePathExists(CopyPath(2)));
}

TEST_F(JournalSeatTest, AFolderUnderTheJournalsNameIsLeftAlone)
{
    // Makes the parents too, so the start meets a journal folder that it did not make itself.
    std::filesystem::create_directories(CopyPath(1));
    const journal::OpenedJournal opened = Start();
    ASSERT_EQ(opened.notOurs.size(), 1u);
    // Compares up to " is " and leaves the reason open, so only the path is fixed here.
    EXPECT_EQ(opened.notOurs[0].rfind(CopyPath(1) + " is ", 0), 0u) << opened.notOurs[0];
    EXPECT_EQ(opened.journal->Path(), CopyPath(2));
    EXPECT_TRUE(opened.journal->AddTaken({Record("T1")}));
    EXPECT_TRUE(std::filesystem::is_directory(CopyPath(1)));
}

} // namespace
