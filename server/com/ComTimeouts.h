#pragma once
// How long the program waits for the paging server, as on Linux.
//
// A command waits at most 5 s for its reply; events from the server and
// the window's painting get in meanwhile. A server that has let a command
// run out counts as unresponsive, and the following commands wait only
// 500 ms until one is answered in time again: a hung server then no longer
// holds every poll tick for seconds. Starting the server is COM's to bound.
#include <windows.h>

struct ComServerTimeouts
{
    DWORD commandMs = 5000;
    DWORD unresponsiveMs = 500;
};
