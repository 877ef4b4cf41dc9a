#pragma once
// How long the program waits for the paging server, as on Linux.
//
// A command waits at most 5 s for its reply; events from the server and
// the window's painting get in meanwhile. A server that has let a call run
// out counts as unresponsive, and the following calls wait only 500 ms
// until one is answered in time again: a hung server then no longer holds
// every poll tick for seconds. While the server still hangs in a call it
// did not answer, further calls fail at once. Advise, Unadvise and letting
// go of the server wait as long as a command; so does creating the server
// again while the program runs. Creating it at start-up may take longer
// (a cold start of the server's program, and COM's own wait for it).
#include <windows.h>

struct ComServerTimeouts
{
    DWORD commandMs = 5000;
    DWORD unresponsiveMs = 500;
    DWORD startMs = 20000;
};
