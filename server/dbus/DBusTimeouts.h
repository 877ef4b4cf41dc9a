#pragma once
// How long the program waits for the paging server.
//
// A command waits at most 5 s for its reply. The wait runs a nested event
// loop, so the window stays usable and server events are handled meanwhile,
// but the poll cycle that sent the command stands still until the reply or
// the time-out: 5 s is long beyond any healthy server's answer, and short
// enough that a hung server costs a handful of poll ticks per command.
// Once a command has timed out, the server counts as unresponsive and the
// following commands wait only 500 ms, until one is answered in time again:
// the message still reaches the server, but a hung server no longer holds the
// poll tick for seconds per command (a tick may send two commands for each of
// its records).
// Starting the server by activation may take longer (a cold start of its
// program), so creation waits up to 10 s for it.
struct DBusServerTimeouts
{
    int commandMs = 5000;
    int unresponsiveMs = 500;
    int activationMs = 10000;
};
