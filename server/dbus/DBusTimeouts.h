#pragma once
// How long the program waits for the paging server over the bus: a call
// waits as server/ServerWaitPolicy.h says (5 s, then 500 ms while the server
// is unresponsive; the revoking of a sink too).
//
// The wait runs a nested event loop that lets in server events, timers and
// socket traffic, but not user input: clicks and keys wait in the queue and
// are handled once the reply or the time-out has come (the window is still
// drawn). The poll cycle that sent the command stands still as well.
// Starting the server by activation may take longer (a cold start of its
// program), so creation at start-up waits up to 10 s for it; creating it
// again while the program runs waits no longer than one command.
#include "server/ServerWaitPolicy.h"

struct DBusServerTimeouts : ServerCallWaits
{
    int activationMs = 10000;
};
