#pragma once
// The trace viewer's command line and the form of its output lines, the same
// on every system; only where it listens differs (a socket path on Linux, a
// pipe name on Windows).
#include "sim/trace/TraceClientDecoder.h"

#include <string>
#include <vector>

struct TraceViewerOptions
{
    std::string server = ".";
    // Where to listen instead of the place the server name gives; empty: none.
    std::string endpoint;
    PollAnswer answer;
    bool help = false;
};

// Reads the arguments after the program name. endpointOption names the option
// that sets `endpoint` ("--socket" or "--pipe"), endpointWhat what its value
// is ("path", "name"). Returns what is wrong with the command line, or an
// empty text; -h or --help set `help` and end the reading there.
std::string ParseTraceViewerOptions(const std::vector<std::string> &arguments, const std::string &endpointOption,
                                    const std::string &endpointWhat, TraceViewerOptions &options);

// One output line: "STAMP [PID] text" with the text made safe for a
// terminal, and its line feed.
std::string FormatTraceLine(const std::string &stamp, long pid, const std::string &line);

// The line on standard error that tells where the viewer listens.
std::string ListeningNote(const std::string &where, const PollAnswer &answer);
