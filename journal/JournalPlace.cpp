#include "journal/JournalPlace.h"

#include "platform/DurableFile.h"
#include "platform/PrivateFolder.h"

#include <cstdint>
#include <cstdio>

namespace journal {

namespace {

char SeparatorOf(const std::string &path)
{
    return path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
}

// FNV-1a over the path's bytes: a name that tells profiles apart, not a
// secret.
std::string Fingerprint(const std::string &text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

std::string CopyPath(const std::string &directory, const std::string &userId,
                     const std::string &profilePath, unsigned copy)
{
    return directory + SeparatorOf(directory) + JournalFileName(userId, profilePath, copy);
}

} // namespace

std::string JournalDirectory(const std::string &stateDirectory)
{
#ifdef _WIN32
    const char *name = "Quorvel";
#else
    const char *name = "quorvel";
#endif
    if (stateDirectory.empty())
        return {};
    return stateDirectory + SeparatorOf(stateDirectory) + name;
}

std::string JournalFileName(const std::string &userId, const std::string &profilePath,
                            unsigned copy)
{
    std::string name = userId + "-" + Fingerprint(profilePath);
    if (copy > 1)
        name += "-" + std::to_string(copy);
    return name + ".journal";
}

std::string JournalLockPath(const std::string &journalPath)
{
    return journalPath + ".lock";
}

std::string LegacyJournalPath(const std::string &profilePath, const std::string &userName)
{
    // Either separator: the same profile path may come from either system.
    const std::size_t separator = profilePath.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const char separatorUsed = separator == std::string::npos ? '/' : profilePath[separator];
    return profilePath.substr(0, nameStart) + "." + profilePath.substr(nameStart) + ".journals"
        + separatorUsed + userName + ".journal";
}

JournalSeat TakeJournalSeat(const std::string &directory, const std::string &userId,
                            const std::string &profilePath)
{
    JournalSeat seat;
    seat.strFolderProblem = directory.empty() ? std::string("no state folder is known")
                                              : platform::EnsurePrivateDirectory(directory);
    if (!seat.strFolderProblem.empty())
        return seat;
    for (unsigned copy = 1; copy <= kMaxCopies; ++copy) {
        const std::string path = CopyPath(directory, userId, profilePath, copy);
        const bool exists = platform::DurablePathExists(path);
        // Once this copy has its journal, only journals that are there count.
        if (!seat.own.path.empty() && !exists)
            continue;
        // Never waited for: a lock that is held belongs to a copy that runs.
        auto lock = std::make_unique<platform::PrivateLock>(JournalLockPath(path));
        if (!lock->IsHeld())
            continue;
        const std::string why = platform::WhyFileNotOurs(path);
        if (!why.empty()) {
            seat.notOurs.push_back(path + " is " + why);
            continue;
        }
        HeldJournal held{path, std::move(lock)};
        if (seat.own.path.empty())
            seat.own = std::move(held);
        else
            seat.orphans.push_back(std::move(held));
    }
    return seat;
}

} // namespace journal
