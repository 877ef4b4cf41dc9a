#pragma once
// Internal to the Windows implementations: the account the program runs as,
// and whether a file or folder is its own.
#include <windows.h>

#include <string>

namespace platform::win32 {

// The SID of the process's user as text; empty when it cannot be read.
std::string OwnAccountSidText();

// Whether the owner of the open file is the process's user (or the owner
// the process gives new files, such as the administrators' group).
bool IsOwnedByOwnAccount(HANDLE file);
// The same for a path, without following a link (reparse point) at its end.
bool IsOwnedByOwnAccount(const std::string &path, bool directory);

} // namespace platform::win32
