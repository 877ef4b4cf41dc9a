#pragma once
// What the bench and soak programs of both systems read and set alike: their
// counts from the environment and the command line, and the profile of the
// world they run the program in.
#include <cstdlib>
#include <map>
#include <string>

namespace bench_settings {

using Profile = std::map<std::string, std::map<std::string, std::string>>;

enum class Signing
{
    // The node's acknowledgements are passed on to the server.
    FixToNorv,
    // The server's are written into the node as well.
    BothWays,
};

// Node and tag in every send2 (so every alarm makes a call of its own).
inline Profile WorldProfile(Signing signing)
{
    Profile profile = {{"Messages", {{"AddNode", "1"}, {"AddTag", "1"}}},
                       {"Signing", {{"SignFixToNorv", "1"}}}};
    if (signing == Signing::BothWays)
        profile["Signing"]["SignNorvToFix"] = "1";
    return profile;
}

// The variable's number, or the fallback when it is not set or below least.
inline long EnvironmentCount(const char *name, long fallback, long least)
{
    const char *text = std::getenv(name);
    return text != nullptr && std::atol(text) >= least ? std::atol(text) : fallback;
}

// The whole-program bench's arguments: --idle-seconds=N --alarms=N. Google
// Benchmark's flags, given to every bench_ program, mean nothing here.
struct WholeProgramArguments
{
    int idleSeconds = 60;
    int alarms = 50;
};

inline WholeProgramArguments ParseWholeProgramArguments(int argc, char **argv)
{
    WholeProgramArguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--idle-seconds=", 0) == 0)
            arguments.idleSeconds = std::atoi(arg.c_str() + 15);
        else if (arg.rfind("--alarms=", 0) == 0)
            arguments.alarms = std::atoi(arg.c_str() + 9);
    }
    return arguments;
}

} // namespace bench_settings
