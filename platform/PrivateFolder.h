#pragma once
// The place a user keeps files that are his alone: the user's state folder
// by the system's convention, a folder in it that no other user may enter,
// and the user's id to name files by. Names built from the user's name
// would collide (letters a file name cannot hold all become one), and a
// folder that others may write lets them put a name there first.
#include <cstdint>
#include <string>

namespace platform {

// A lock on a file of the user's own in a folder of his own, held while the
// object lives and never waited for: one running copy holds it, and a lock
// that is free belongs to a copy that is gone (the system lets go of the
// locks of a process that ends, however it ends). The file is made when it
// is missing; a file that is not the user's own is not locked.
class PrivateLock
{
public:
    explicit PrivateLock(const std::string &path);
    ~PrivateLock();
    PrivateLock(const PrivateLock &) = delete;
    PrivateLock &operator=(const PrivateLock &) = delete;

    bool IsHeld() const { return m_nHandle != kNone; }

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_nHandle = kNone;
};

// $XDG_STATE_HOME when it is an absolute path, else $HOME/.local/state (the
// home from the user database when HOME is unset); %LOCALAPPDATA% on
// Windows. Empty when none is known.
std::string UserStateDirectory();

// The id the system knows the user by: the user id in decimal on Linux, the
// account's SID ("S-1-5-21-...") on Windows. Never empty.
std::string CurrentUserId();

// Creates the folder when it is missing (and its missing parents, for the
// user alone), and makes it the user's alone: mode 0700 on Linux, an access
// list of the user and the system on Windows. Empty when the folder is the
// user's own afterwards; else what is wrong with it ("a symbolic link",
// "owned by user 1001", ...), and the folder is not to be used.
std::string EnsurePrivateDirectory(const std::string &path);

// Why the folder cannot be trusted as this user's own: owned by another
// user, open to others, not a folder. Empty when it can.
std::string WhyDirectoryNotOurs(const std::string &path);

} // namespace platform
