#pragma once
// The real simulator for the COM tests: its operator commands run as a
// second process while this thread keeps its messages flowing (so that
// events reach the test's sinks), and every case ends the server it started.
#include <windows.h>

#include <string>
#include <vector>

struct SimRun
{
    int nExitCode = -1;
    std::string strOut;  // standard output and error, in the ANSI code page
};

// The simulator program, as a Windows path.
std::wstring SimProgram();

// Runs `norvicaster-sim.exe words...`, dispatching this thread's messages
// until it ends.
SimRun RunSim(const std::vector<std::string> &words);

// The lines a listing command (calls, commands, sinks) prints; none for its
// "no ..." line. Fails the test when the command fails.
std::vector<std::string> SimList(const std::string &word);

// Starts it without waiting; the caller waits for the process handle.
HANDLE StartSim(const std::vector<std::string> &words);

// Dispatches this thread's messages until the handle is signalled or the
// time is up. True when it was signalled.
bool PumpUntil(HANDLE handle, DWORD timeoutMs);

// True while a simulator serves on this machine.
bool SimIsRunning();

// Asks a running simulator to quit and waits until it has gone. True when
// none is left.
bool EndSim();

// Registers the simulator when its class is not registered yet.
bool EnsureSimRegistered();

// The lines of the simulator's log file that begin (after the time) with start.
std::vector<std::string> LogLines(const std::string &path, const std::string &start);
