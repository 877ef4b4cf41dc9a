#pragma once
// The simulator's command line, the same words on both systems: what to do,
// with which values. The Windows simulator adds what COM, its registration
// and its hanging calls need; the Linux one a server without its object.
// Texts in UTF-8.
#include <functional>
#include <string>
#include <vector>

namespace simcore {

// Longest reply delay the simulator accepts: ten minutes.
inline constexpr unsigned kMaxDelayMs = 600000;

} // namespace simcore

// Which simulator reads the line: the one on the session bus or the COM
// local server.
enum class SimPlatform
{
    Bus,
    Com,
};

enum class SimAction
{
    Serve,
    Embedding, // COM: started by COM for a client
    RegServer, // COM
    UnregServer, // COM
    Help,
    Ack,
    Event,
    Fail,
    Delay,
    Hang, // COM
    Wake, // COM: carried out by this process, not by the server
    Calls,
    Commands,
    Sinks,
    Quit,
};

// The calls a client makes to the COM server, for 'hang'.
enum class SimStep
{
    Create,
    Advise,
    Command,
    Unadvise,
    Release,
};

struct SimOptions
{
    SimAction action = SimAction::Serve;
    // serve; fail on|off and delay MS set bFail and nDelayMs too
    bool bFail = false;
    // COM: the status a failing command gives; 0: E_FAIL.
    unsigned long nFailStatus = 0;
    unsigned nDelayMs = 0;
    std::string strLogFile;
    bool bBare = false; // bus: own the name without a server object
    // ack and event
    std::string strCallId;
    std::string strBy = "Operator";
    std::string strTime; // empty: now
    std::string strEventText;
    bool bOnNextCommand = false;
    // COM: hang
    unsigned nHangMs = 0;
    SimStep hangStep = SimStep::Command;
};

// The value of an environment variable in UTF-8; empty when it is not set.
using SimEnvironment = std::function<std::string(const char *name)>;

// Reads the arguments after the program name, with the environment's
// defaults for serving. False with a message in error when they make no
// sense.
bool ParseSimOptions(const std::vector<std::string> &arguments, SimPlatform platform,
                     const SimEnvironment &environment, SimOptions &options, std::string &error);

// "command", "advise", ...
std::string SimStepName(SimStep step);

// Whether the action is carried out by the running server.
bool IsControlAction(SimAction action);

std::string SimUsage(SimPlatform platform);
