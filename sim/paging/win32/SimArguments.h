#pragma once
// The Windows simulator's command line: the words of the Linux one, plus
// what COM and its registration need. Texts in UTF-8.
#include <string>
#include <vector>

enum class SimAction
{
    Serve,
    Embedding, // started by COM for a client
    RegServer,
    UnregServer,
    Help,
    Ack,
    Event,
    Fail,
    Delay,
    Hang,
    Wake, // carried out by this process, not by the server
    Calls,
    Commands,
    Sinks,
    Quit,
};

// The calls a client makes to the server, for 'hang'.
enum class SimStep
{
    Create,
    Advise,
    Command,
    Unadvise,
    Release,
};

struct SimArguments
{
    SimAction action = SimAction::Serve;
    bool bFail = false;
    // The status a failing command gives; 0: E_FAIL.
    unsigned long nFailStatus = 0;
    unsigned nDelayMs = 0;
    std::string strLogFile;
    std::string strCallId;
    std::string strBy = "Operator";
    std::string strTime;  // empty: now
    std::string strEventText;
    bool bOnNextCommand = false;
    unsigned nHangMs = 0;
    SimStep hangStep = SimStep::Command;
};

// Longest reply delay the simulator accepts: ten minutes.
inline constexpr unsigned kMaxDelayMs = 600000;

// The arguments after the program name, with the environment's defaults for
// serving. False with a message in error when they make no sense.
bool ParseSimArguments(const std::vector<std::string> &arguments, SimArguments &options, std::string &error);

// "command", "advise", ...
std::string SimStepName(SimStep step);

// Whether the action is carried out by the running server.
bool IsControlAction(SimAction action);

std::string SimUsage();
