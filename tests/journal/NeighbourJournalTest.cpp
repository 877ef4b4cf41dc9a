// What one member of the program's group can do to another's journal, with
// two real users in the package's layout: the profile root:quorvel 0664 and
// the old shared journal folder root:quorvel 1770 beside it. User A puts
// something under B's name in the old folder before B's program first
// starts; B's start neither reads it nor writes through it, and B's journal,
// in B's own state folder, works. A cannot put a name into B's folder.
#include "journal/JournalOpening.h"
#include "platform/PrivateFolder.h"
#include "platform/UserName.h"
#include "tests/journal/JournalTestFiles.h"
#include "tests/support/NamedRows.h"
#include "tests/support/RealUsers.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace journal_files;

namespace {

using named_rows::PrintTo;

// What B's start found, as the child's exit code.
enum Outcome
{
    // The values pass through a child's exit code, so they have to fit in a byte. The failures
    // start at 10, which leaves a plain exit code of 1 to the default text in OutcomeText.
    Fine = 0,
    ForgedRecordReplayed = 10,
    NotReportedAsNotOurs = 11,
    OwnRecordNotStored = 12,
    OwnRecordLost = 13,
    NoFolderOfHisOwn = 14,
};

// Turns the code into the message printed when a start did not end with Fine, since the child's
// own findings reach the test only as a number.
const char *OutcomeText(int code)
{
    switch (code) {
    case Fine:
        return "fine";
    case ForgedRecordReplayed:
        return "a record A forged was replayed";
    case NotReportedAsNotOurs:
        return "what A put there was not reported as not B's own";
    case OwnRecordNotStored:
        return "B's record was not stored";
    case OwnRecordLost:
        return "B's next start did not find B's record";
    case NoFolderOfHisOwn:
        return "B's journal is not in B's own state folder";
    case -1:
        return "B's start did not end (stalled, killed after 30 s)";
    default:
        return "the child failed";
    }
}

class NeighbourJournalTest : public ::testing::Test
{
protected:
    // Rebuilds the installed layout with its real owners and rights. Giving files to user 0 needs
    // root, hence the check for a problem first; a skip here also keeps the test body from
    // running.
    void SetUp() override
    {
        if (!users.Problem().empty())
            GTEST_SKIP() << "two real users are needed: " << users.Problem();
        ::chmod(base.Path().c_str(), 0755);
        std::filesystem::create_directories(Install());
        WriteBytes(Profile(), "[Messages]\r\nAddNode=1\r\n");
        ASSERT_EQ(::chown(Profile().c_str(), 0, users.Group()), 0);
        ::chmod(Profile().c_str(), 0664);
        const std::string old = OldFolder();
        std::filesystem::create_directory(old);
        // The group may create names in the folder, which is what lets A plant something. The
        // sticky bit in 01770 keeps a member from removing or renaming what another member owns.
        ASSERT_EQ(::chown(old.c_str(), 0, users.Group()), 0);
        ::chmod(old.c_str(), 01770);
    }

    std::string Install() const { return base.File("opt/quorvel"); }
    std::string Profile() const { return Install() + "/quorvel.cfg"; }
    std::string OldFolder() const { return Install() + "/.quorvel.cfg.journals"; }
    std::string OldJournalOf(const RealUsers::User &user) const
    {
        // Has to give the same path that StartAs passes on as the old journal. If the two drifted
        // apart, A would plant under a name that B's start does not look at.
        return OldFolder() + "/" + platform::FileNameSafeUserName(user.name) + ".journal";
    }

    // B's program starts as it does: its journal, and the old folder's.
    int StartAs(const RealUsers::User &user,
                const std::function<int(journal::OpenedJournal &)> &body)
    {
        // Worked out before the switch of user. The state folder, id and name below are asked for
        // inside the child instead, so that they are those of the user it runs as.
        const std::string profile = Profile();
        return RealUsers::RunAs(user, [&] {
            ::alarm(30);
            journal::OpenedJournal opened = journal::OpenUserJournal(
                journal::JournalDirectory(platform::UserStateDirectory()),
                platform::CurrentUserId(), profile,
                journal::LegacyJournalPath(profile, platform::CurrentUserName()));
            // The body's result becomes the result of RunAs. Bodies therefore return an Outcome
            // and use no EXPECT, whose failure would stay in the child.
            return body(opened);
        });
    }

    TempDirectory base{"quorvel-neighbours"};
    TempDirectory homes{"quorvel-homes"};
    // Declared after homes because it is built with homes.Path(), and members are constructed in
    // the order of declaration. On the way out the users go first, then their folder.
    RealUsers users{{"qva", "qvb"}, homes.Path()};
};

struct PlantCase
{
    const char *name;
    // Run as A: puts something at `path`, B's name in the old folder.
    std::function<int(const std::string &path, const RealUsers::User &a, const RealUsers::User &b,
                      const std::string &profile)>
        plant;
    // The file whose bytes must stay as they are (empty: none).
    std::function<std::string(const RealUsers::User &a, const RealUsers::User &b,
                              const std::string &profile)>
        untouched;
};

class NeighbourPlants : public NeighbourJournalTest, public ::testing::WithParamInterface<PlantCase>
{
};

// Lies in A's home, which the test opens with 0755. B could thus follow a link there and read the
// file, so that a start without the record is not merely one that lacked the rights.
std::string Forged(const RealUsers::User &a)
{
    return a.home + "/forged.journal";
}

// The mode is set by chmod because the umask would narrow the one given at creation. Its result, 0
// on success, serves as the plant's own.
int WriteForged(const std::string &path, mode_t mode)
{
    WriteBytes(path, JournalBytes({Record("FORGED")}));
    return ::chmod(path.c_str(), mode);
}

// A plants, B starts and stores B1, then B starts again and has to find exactly that record. The
// file that the plant could lead to is compared before and after B's first start, and at the end
// the rights on B's folder are checked.
TEST_P(NeighbourPlants, BsProgramNeitherReadsNorWritesItAndItsJournalWorks)
{
    const RealUsers::User &a = users[0];
    const RealUsers::User &b = users[1];
    // B's ~/.bashrc, as B has it.
    const std::string bashrc = b.home + "/.bashrc";
    WriteBytes(bashrc, "export PS1='b$ '\n");
    // The test itself wrote the file as root. It has to belong to B, or a write through A's link
    // could fail for lack of rights and prove nothing.
    ASSERT_EQ(::chown(bashrc.c_str(), b.uid, b.gid), 0);
    ::chmod(a.home.c_str(), 0755);

    const std::string oldJournal = OldJournalOf(b);
    const std::string profile = Profile();
    // A plant that failed would leave nothing to refuse, so the test stops here unless it returned
    // 0.
    ASSERT_EQ(RealUsers::RunAs(a, [&] { return GetParam().plant(oldJournal, a, b, profile); }), 0);
    const std::string untouched = GetParam().untouched(a, b, profile);
    // Read after the plant, which is what creates the forged file in some cases, and before B's
    // first start.
    const std::string before = untouched.empty() ? std::string() : ReadBytes(untouched);

    const int first = StartAs(b, [&](journal::OpenedJournal &opened) {
        // B has stored nothing yet, so any record found here came from elsewhere.
        if (!PendingTags(*opened.journal).empty())
            return ForgedRecordReplayed;
        // The " is " after the path makes sure that the whole path was named and not a longer one
        // that begins the same.
        if (opened.notOurs.empty() || opened.notOurs[0].rfind(oldJournal + " is ", 0) != 0)
            return NotReportedAsNotOurs;
        if (opened.journal->Path().rfind(b.home + "/.local/state/quorvel/", 0) != 0)
            return NoFolderOfHisOwn;
        if (!opened.journal->AddTaken({Record("B1")}))
            return OwnRecordNotStored;
        return Fine;
    });
    EXPECT_EQ(first, Fine) << OutcomeText(first);
    if (!untouched.empty()) {
        EXPECT_EQ(ReadBytes(untouched), before) << untouched << " was written through";
    }

    // A crash of B's program: the next start finds B's record, and only it.
    const int second = StartAs(b, [&](journal::OpenedJournal &opened) {
        const std::vector<std::string> tags = PendingTags(*opened.journal);
        // No record means that B's was lost. Anything else that is not B1 alone counts as forged:
        // B1 and FORGED together make two tags and give ForgedRecordReplayed.
        if (tags.size() != 1 || tags[0] != "B1")
            return tags.empty() ? OwnRecordLost : ForgedRecordReplayed;
        return Fine;
    });
    EXPECT_EQ(second, Fine) << OutcomeText(second);

    // A cannot put a name into B's journal folder, nor read B's journal.
    const std::string folder = b.home + "/.local/state/quorvel";
    EXPECT_EQ(RealUsers::RunAs(a,
                               [&] {
                                   const int fd = ::open((folder + "/planted").c_str(),
                                                         O_WRONLY | O_CREAT, 0666);
                                   // Only a refusal for lack of rights passes. A folder that was
                                   // not there would fail with ENOENT and give 1, so the check
                                   // cannot succeed by accident.
                                   return fd < 0 && errno == EACCES ? 0 : 1;
                               }),
              0);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type and keeps the special bits, so the folder must have exactly
    // 0700. This is also what keeps A from reading the journal inside.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, b.uid);
}

// For plants without bytes to compare. The empty path makes the test skip ReadBytes, which on a
// named pipe would wait for a writer.
std::string Nothing(const RealUsers::User &, const RealUsers::User &, const std::string &)
{
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    WhatAPutsUnderBsName, NeighbourPlants,
    ::testing::Values(
        PlantCase{
            "AFileOfAsOwnHoldingAForgedJournal",
            [](const std::string &path, const RealUsers::User &, const RealUsers::User &,
               const std::string &) { return WriteForged(path, 0666); },
            [](const RealUsers::User &, const RealUsers::User &b, const std::string &profile) {
                // The planted file itself is watched: it is open to all for writing, so B's start
                // could have changed it.
                return journal::LegacyJournalPath(profile, platform::FileNameSafeUserName(b.name));
            }},
        PlantCase{"ASymbolicLinkToAsForgedFile",
                  [](const std::string &path, const RealUsers::User &a, const RealUsers::User &,
                     const std::string &) {
                      // Joined with a single | so that both calls run, and the result is 0 only if
                      // both returned 0. Their order does not matter, since a symbolic link can be
                      // made before its target exists.
                      return WriteForged(Forged(a), 0644)
                          | ::symlink(Forged(a).c_str(), path.c_str());
                  },
                  [](const RealUsers::User &a, const RealUsers::User &, const std::string &) {
                      return Forged(a);
                  }},
        PlantCase{"ASymbolicLinkToBsBashrc",
                  [](const std::string &path, const RealUsers::User &, const RealUsers::User &b,
                     const std::string &) {
                      return ::symlink((b.home + "/.bashrc").c_str(), path.c_str());
                  },
                  [](const RealUsers::User &, const RealUsers::User &b, const std::string &) {
                      // B has every right to this file, so only the refusal to follow the link
                      // keeps it whole.
                      return b.home + "/.bashrc";
                  }},
        PlantCase{"AHardLinkToTheSharedProfile",
                  [](const std::string &path, const RealUsers::User &, const RealUsers::User &,
                     const std::string &profile) { return ::link(profile.c_str(), path.c_str()); },
                  [](const RealUsers::User &, const RealUsers::User &, const std::string &profile) {
                      // A hard link is a second name for the same file, so a write under B's
                      // journal name would show up in the profile.
                      return profile;
                  }},
        PlantCase{"ANamedPipe",
                  [](const std::string &path, const RealUsers::User &, const RealUsers::User &,
                     const std::string &) { return ::mkfifo(path.c_str(), 0666); },
                  Nothing},
        PlantCase{"AFolder",
                  [](const std::string &path, const RealUsers::User &, const RealUsers::User &,
                     const std::string &) { return ::mkdir(path.c_str(), 0777); },
                  Nothing}),
    named_rows::RowName());

// Names that one character apart made one journal name ("j__rg") before.
TEST(NeighbourNames, UsersWhoseNamesDifferInLettersOutsideAsciiKeepJournalsApart)
{
    TempDirectory homes{"quorvel-homes"};
    TempDirectory base{"quorvel-names"};
    // In UTF-8 each of these names is five bytes, the second letter taking two. Replacing both of
    // those bytes by an underscore gives "j__rg" for either name.
    RealUsers users{{"jörg", "jürg"}, homes.Path()};
    if (!users.Problem().empty())
        GTEST_SKIP() << "two real users are needed: " << users.Problem();
    ::chmod(base.Path().c_str(), 0755);
    const std::string profile = base.File("quorvel.cfg");
    // Works in two ways. With a tag to add, the journal must be empty and take the record, else 1;
    // without one, it must hold just the user's own record, else 2.
    auto start = [&](const RealUsers::User &user, const std::string &add) {
        return RealUsers::RunAs(user, [&] {
            // The empty last argument names no old journal, so only the user's own folder is in
            // play.
            journal::OpenedJournal opened =
                journal::OpenUserJournal(journal::JournalDirectory(platform::UserStateDirectory()),
                                         platform::CurrentUserId(), profile, {});
            const std::vector<std::string> tags = PendingTags(*opened.journal);
            if (!add.empty())
                return tags.empty() && opened.journal->AddTaken({Record(add)}) ? 0 : 1;
            return tags.size() == 1 && tags[0] == user.name.substr(0, 5) ? 0 : 2;
        });
    };
    // Both users store before either looks again. With a shared journal the second user would find
    // the first one's record and return 1.
    for (std::size_t index = 0; index < 2; ++index)
        EXPECT_EQ(start(users[index], users[index].name.substr(0, 5)), 0) << users[index].name;
    for (std::size_t index = 0; index < 2; ++index)
        EXPECT_EQ(start(users[index], {}), 0) << users[index].name;
}

} // namespace
