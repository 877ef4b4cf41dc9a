#pragma once
// Where a running copy keeps its journal: in the user's own state folder
// ("quorvel" in $XDG_STATE_HOME, default ~/.local/state, on Linux;
// %LOCALAPPDATA%\Quorvel on Windows), a folder no other user may enter, so
// that nobody can put a file, a link or a pipe under the journal's name
// first. The file is named by the user's id and the profile the copy runs
// with, "<id>-<profile>.journal": each profile's alarms are its own, and a
// second copy with the same profile takes "<id>-<profile>-2.journal", and so
// on. A copy holds its journal's lock for as long as it runs; a journal
// whose lock is free belongs to a copy that is gone, and the next start
// takes over its waiting records.
//
// Earlier versions kept the journal in ".NAME.journals/USER.journal" beside
// the profile, a folder every user of the profile could write; a journal
// left there is taken over once, when it passes the same checks as ours.
#include "platform/PrivateFolder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace journal {

// At most this many copies of one user with one profile keep journals.
constexpr unsigned kMaxCopies = 16;

// The journal folder in the user's state folder.
std::string JournalDirectory(const std::string &stateDirectory);

// "<id>-<profile>.journal" for the first copy, "<id>-<profile>-N.journal"
// for the N-th; <profile> is a short fingerprint of the profile's path.
std::string JournalFileName(const std::string &userId, const std::string &profilePath,
                            unsigned copy);

// The lock file a copy holds for its journal: "<journal>.lock".
std::string JournalLockPath(const std::string &journalPath);

// The journal an earlier version kept for the user beside the profile.
std::string LegacyJournalPath(const std::string &profilePath, const std::string &userName);

struct HeldJournal
{
    std::string path;
    std::unique_ptr<platform::PrivateLock> lock;
};

// What a start found in the journal folder.
struct JournalSeat
{
    // The journal this copy writes, its lock held; an empty path when the
    // folder cannot be used: the journal then works in memory only.
    HeldJournal own;
    // Why the folder cannot be used; empty when it can.
    std::string strFolderProblem;
    // Names that are there but are no journal of the user's own: never read,
    // never written; "PATH is a symbolic link".
    std::vector<std::string> notOurs;
    // Journals of copies that are gone, their locks held: to take over.
    std::vector<HeldJournal> orphans;
};

// Makes the folder the user's alone and takes the first journal no other
// copy holds and that is the user's own.
JournalSeat TakeJournalSeat(const std::string &directory, const std::string &userId,
                            const std::string &profilePath);

} // namespace journal
