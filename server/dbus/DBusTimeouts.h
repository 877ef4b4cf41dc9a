#pragma once
// How long the program waits for the paging server.
//
// A command waits at most 5 s for its reply. The wait runs a nested event
// loop that lets in server events, timers and socket traffic, but not user
// input: clicks and keys wait in the queue and are handled once the reply or
// the time-out has come (the window is still drawn). The poll cycle that
// sent the command stands still as well: 5 s is long beyond any healthy
// server's answer, and short enough that a hung server costs a handful of
// poll ticks per command.
// Once a command has timed out, the server counts as unresponsive and the
// following commands (and the revoking of the sink) wait only 500 ms, until
// one is answered in time again: the message still reaches the server, but a hung server no longer holds the
// poll tick for seconds per command (a tick may send two commands for each of
// its records).
// Starting the server by activation may take longer (a cold start of its
// program), so creation at start-up waits up to 10 s for it; creating it
// again while the program runs waits no longer than one command.
struct DBusServerTimeouts
{
    int commandMs = 5000;
    int unresponsiveMs = 500;
    int activationMs = 10000;
};
