#pragma once
// How long the program waits for the paging server over COM: a call waits
// as server/ServerWaitPolicy.h says (5 s, then 500 ms while the server is
// unresponsive); events from the server and the window's painting get in
// meanwhile. While the server still hangs in a call it did not answer,
// further calls fail at once. Advise, Unadvise and letting go of the server
// wait as long as a command; so does creating the server again while the
// program runs. Creating it at start-up may take longer (a cold start of
// the server's program, and COM's own wait for it).
#include "server/ServerWaitPolicy.h"

#include <windows.h>

struct ComServerTimeouts : ServerCallWaits
{
    DWORD startMs = 20000;
};
