#pragma once
// Internal to the Windows pipe transport: who serves a pipe. Anybody logged
// on to the machine can create a pipe of any free name, so a client that
// sends alarm texts to a local pipe first makes sure its server runs as the
// same user or as the system.
#include <windows.h>

namespace platform::win32 {

// True when the process serving the pipe runs as the given user or as the
// system account. The user comes from the server process's token; where
// that token may not be read (a service of the system account, read by a
// user who is no administrator), the pipe's owner must be the system
// account. False whenever neither can be read.
bool IsPipeServerUserOrSystem(HANDLE pipe, PSID user);

// The same for the user this process runs as.
bool IsPipeServerOwnUserOrSystem(HANDLE pipe);

} // namespace platform::win32
