#pragma once
// The two informational options every Linux program answers, --help and
// --version (quorvel.exe answers them too, with its own help). They are looked for before anything
// else starts, so they answer without a display and while another copy runs; a copy that answers
// them does nothing else.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

enum class InformationOption { Help, Version };

// The system the help describes: how the program finds the node, the paging
// server and the trace server differs.
enum class InformationSystem
{
    Linux,
    Windows
};

// The first --help or --version among the arguments after the program name,
// spelt exactly so; none when neither is there. The switches keep their own
// rules: "--HELP" is the switch "-HELP" and is ignored as before.
std::optional<InformationOption> FindInformationOption(const std::vector<std::string> &arguments);

// What the option prints: the switches, the profile and the environment, or
// the program's name and version.
std::string InformationText(InformationOption option, InformationSystem system,
                            const std::string &version, const std::string &profilePath);

// Prints the answer to the first informational option and gives the exit
// code: 0, or 1 when the text could not be written. None when the arguments
// hold no such option and the program is to start.
std::optional<int> AnswerInformationOption(const std::vector<std::string> &arguments,
                                           InformationSystem system, std::ostream &out,
                                           std::ostream &err, const std::string &version,
                                           const std::string &profilePath);
