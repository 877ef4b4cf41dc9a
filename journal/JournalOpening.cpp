#include "journal/JournalOpening.h"

#include "platform/DurableFile.h"

namespace journal {

OpenedJournal OpenUserJournal(const std::string &directory, const std::string &userId,
                              const std::string &profilePath, const std::string &legacyPath)
{
    OpenedJournal opened;
    JournalSeat seat = TakeJournalSeat(directory, userId, profilePath);
    opened.strFolderProblem = seat.strFolderProblem;
    opened.notOurs = seat.notOurs;
    opened.journal = std::make_unique<CAlarmJournal>(seat.own.path);
    opened.journal->HoldLock(std::move(seat.own.lock));
    opened.report = opened.journal->Load();
    if (seat.own.path.empty())
        return opened;

    auto takeOver = [&opened](const std::string &path, bool earlierVersion) {
        TakenOverJournal taken{path, earlierVersion, opened.journal->TakeOver(path)};
        if (!taken.report.strNotOurs.empty())
            opened.notOurs.push_back(path + " is " + taken.report.strNotOurs);
        else
            opened.takenOver.push_back(std::move(taken));
    };
    // The lock of each is held until its file is gone.
    for (const HeldJournal &orphan : seat.orphans)
        takeOver(orphan.path, false);
    if (!legacyPath.empty()) {
        // Two copies starting at once take it over once.
        const platform::PrivateLock legacyLock(directory + "/" + userId + ".legacy.lock");
        if (legacyLock.IsHeld() && platform::DurablePathExists(legacyPath))
            takeOver(legacyPath, true);
    }
    return opened;
}

} // namespace journal
