/*
 * Reads and changes values of a profile file by passing its whole text through the functions of
 * ProfileText.h. Both readers go through one lookup that takes no lock. The writers end in one
 * routine that applies the entries to the text in memory and replaces the file at most once; they
 * differ in how they treat a busy lock. The lock object has to live until that routine returns, so
 * that reading and replacing lie under the same lock.
 */
#include "platform/PrivateProfile.h"

#include "platform/FileContents.h"
#include "platform/FileLock.h"
#include "platform/ProfileText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace platform {

namespace {

std::optional<std::string> LookUp(const std::string &section, const std::string &key, const std::string &path)
{
    std::string contents;
    if (ReadFileContents(path, contents) != ReadStatus::Ok)
        return std::nullopt;
    return FindProfileValue(contents, section, key);
}

} // namespace

std::uint32_t PrivateProfileReadString(const std::string &section, const std::string &key,
                                       const std::string &defaultValue, char *buffer, std::uint32_t size,
                                       const std::string &path)
{
    // With a size of 0, size - 1 below would wrap around to a huge count.
    if (buffer == nullptr || size == 0)
        return 0;
    const std::optional<std::string> value = LookUp(section, key, path);
    // A key with an empty value yields the empty text here, not the default.
    const std::string &text = value ? *value : defaultValue;
    // With size 4, "abcdef" is stored as "abc" and NUL, and 3 is returned.
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<std::uint32_t>(count);
}

int PrivateProfileReadInt(const std::string &section, const std::string &key, int defaultValue,
                          const std::string &path)
{
    const std::optional<std::string> value = LookUp(section, key, path);
    // "key=" gives the default, but "key=abc" gives 0.
    if (!value || value->empty())
        return defaultValue;
    return ParseProfileInt(*value);
}

bool PrivateProfileWriteString(const std::string &section, const std::string &key, const std::string &value,
                               const std::string &path)
{
    return PrivateProfileWriteStrings({{section, key, value}}, path);
}

namespace {

// The read-modify-write under a lock already taken (or none to be had).
bool WriteUnderLock(const std::vector<ProfileEntry> &entries, const std::string &path)
{
    std::string contents;
    // An existing file that cannot be read is left alone: writing it anew
    // would lose everything else in it.
    if (ReadFileContents(path, contents) == ReadStatus::Failed)
        return false;
    bool allStored = true;
    bool changed = false;
    for (const ProfileEntry &entry : entries) {
        // Each entry works on the text the previous one left, so of two entries for the same key
        // the later wins.
        std::optional<std::string> updated =
            SetProfileValue(contents, entry.section, entry.key, entry.value);
        if (!updated) {
            allStored = false;
            continue;
        }
        contents = std::move(*updated);
        changed = true;
    }
    // An empty list ends here with true, a list of only refused entries with false.
    if (!changed)
        return allStored;
    // The replacement stands first in the condition, so it happens even when an entry was refused.
    return ReplaceFileContents(path, contents) && allStored;
}

} // namespace

bool PrivateProfileWriteStrings(const std::vector<ProfileEntry> &entries, const std::string &path,
                                std::chrono::milliseconds lockWait)
{
    // Another process writing at the same time would otherwise read the old
    // file too, and one of the two changes would be lost.
    const FileLock lock(path, lockWait);
    return WriteUnderLock(entries, path);
}

ProfileWrite PrivateProfileTryWriteStrings(const std::vector<ProfileEntry> &entries,
                                           const std::string &path)
{
    const FileLock lock(path, std::chrono::milliseconds(0));
    if (lock.IsBusy())
        return ProfileWrite::LockBusy;
    // Failed does not prove the file unchanged: the other entries may have been written.
    return WriteUnderLock(entries, path) ? ProfileWrite::Stored : ProfileWrite::Failed;
}

} // namespace platform
