#pragma once
// The Windows simulator's command line: the words of the Linux one, plus
// what COM and its registration need. Texts in UTF-8.
#include <string>
#include <vector>

enum class SimAction
{
    Serve,
    Embedding,    // started by COM for a client
    RegServer,
    UnregServer,
    Help,
    Ack,
    Event,
    Fail,
    Delay,
    Calls,
    Commands,
    Sinks,
    Quit,
};

struct SimArguments
{
    SimAction action = SimAction::Serve;
    bool bFail = false;
    unsigned nDelayMs = 0;
    std::string strLogFile;
    std::string strCallId;
    std::string strBy = "Operator";
    std::string strTime;  // empty: now
    std::string strEventText;
    bool bOnNextCommand = false;
};

// Longest reply delay the simulator accepts: ten minutes.
inline constexpr unsigned kMaxDelayMs = 600000;

// The arguments after the program name, with the environment's defaults for
// serving. False with a message in error when they make no sense.
bool ParseSimArguments(const std::vector<std::string> &arguments, SimArguments &options, std::string &error);

// Whether the action is carried out by the running server.
bool IsControlAction(SimAction action);

std::string SimUsage();
