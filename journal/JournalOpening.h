#pragma once
// A start's journal: the seat in the user's journal folder (JournalPlace.h),
// the journal read from it, and the journals it takes over: those of the
// user's copies that are gone, and the one an earlier version left beside
// the profile. What it found is told back for the status line, the trace
// and the system log.
#include "journal/AlarmJournal.h"
#include "journal/JournalPlace.h"

#include <memory>
#include <string>
#include <vector>

namespace journal {

struct TakenOverJournal
{
    std::string path;
    bool bEarlierVersion = false; // the old folder's, not a copy's that is gone
    JournalLoadReport report;
};

struct OpenedJournal
{
    std::unique_ptr<CAlarmJournal> journal; // never null
    JournalLoadReport report; // of the journal's own file
    // Why the journal folder cannot be used; the journal works in memory.
    std::string strFolderProblem;
    // "PATH is a symbolic link", ...: files left alone.
    std::vector<std::string> notOurs;
    std::vector<TakenOverJournal> takenOver;
};

// legacyPath: the journal an earlier version kept for the user (see
// LegacyJournalPath); empty for none.
OpenedJournal OpenUserJournal(const std::string &directory, const std::string &userId,
                              const std::string &profilePath, const std::string &legacyPath);

} // namespace journal
