#pragma once
// The private-profile functions: reading and writing one value of a profile
// file (see ProfileText.h for the format). Every call reads the file anew;
// every write replaces the file whole and atomically (FileContents.h).
//
// The names differ from the Windows calls on purpose: on Windows those are
// macros, which would rewrite any function of the same name.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Copies the value (or the default, when the file, section or key is
// missing or the file cannot be read) into the buffer: at most size - 1
// characters and a NUL. Returns the number of characters copied.
std::uint32_t PrivateProfileReadString(const std::string &section, const std::string &key,
                                       const std::string &defaultValue, char *buffer, std::uint32_t size,
                                       const std::string &path);

// The number the value's leading decimal digits form (a sign is accepted;
// clamped to 32 bits; 0 without digits); the default when the file, section
// or key is missing or the value is empty.
int PrivateProfileReadInt(const std::string &section, const std::string &key, int defaultValue,
                          const std::string &path);

// Sets the key's value, creating the file and the section when missing and
// keeping everything else in the file. False when the file could not be
// read or written, or the names or value cannot be stored.
[[nodiscard]] bool PrivateProfileWriteString(const std::string &section, const std::string &key,
                                             const std::string &value, const std::string &path);

struct ProfileEntry
{
    std::string section;
    std::string key;
    std::string value;
};

// How long a write waits for another writer's lock on the profile before it
// writes without it. Another copy of the program holds it for one write of
// a small file, which takes far less even on a machine starved of CPU; a
// lock held for longer is held by a copy that hangs, which writes nothing
// meanwhile. The window never waits this long: a change that finds the lock
// taken is written by a thread of its own (settings/ProfileWriter.h).
constexpr std::chrono::milliseconds kProfileLockWait{30000};

// Sets every key as PrivateProfileWriteString would, one after the other,
// in one read and one write of the file, under the profile's lock. An entry
// that cannot be stored is left out; the others are written. False when one
// of them could not be stored or the file could not be read or written.
[[nodiscard]] bool
PrivateProfileWriteStrings(const std::vector<ProfileEntry> &entries, const std::string &path,
                           std::chrono::milliseconds lockWait = kProfileLockWait);

enum class ProfileWrite
{
    Stored,
    Failed, // as PrivateProfileWriteStrings is false
    LockBusy, // another writer holds the lock: nothing was written
};

// The same without waiting: when another writer holds the lock, nothing is
// written.
[[nodiscard]] ProfileWrite PrivateProfileTryWriteStrings(const std::vector<ProfileEntry> &entries,
                                                         const std::string &path);

} // namespace platform
