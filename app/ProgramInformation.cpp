/*
 * Answers --help and --version with plain text and an exit code, before the program proper starts.
 * AnswerInformationOption drives the rest: it searches the arguments, has the text built for the
 * option found, writes it to the given stream and checks that the write succeeded. The text
 * depends only on the values passed in, so no window, profile or node is needed.
 */
#include "app/ProgramInformation.h"

#include <ostream>

namespace {

constexpr char kHelpOption[] = "--help";
constexpr char kVersionOption[] = "--version";

// What the program finds outside itself, and where to read on.
constexpr char kLinuxSurroundings[] =
    "Environment: QUORVEL_PIPE_DIR (directory of the trace server's socket),\n"
    "XDG_RUNTIME_DIR, QT_QPA_PLATFORM, DBUS_SESSION_BUS_ADDRESS, LD_LIBRARY_PATH.\n"
    "See quorvel(1).\n";

// Each backslash is doubled for the compiler, so the pipe name prints as \\.\pipe\veltrano.VIGL4.
constexpr char kWindowsSurroundings[] =
    "The node's DLLs (EDA.DLL, VDBA.DLL, FIXTOOLS.DLL, ...) are found in the\n"
    "program's directory, the system directories, then on PATH: put the node's\n"
    "base directory on the PATH of the user who runs the program.\n"
    "Norvicaster is created through COM; a server that registers other\n"
    "identifiers is named in the optional profile section [Norvicaster]\n"
    "(ClassId, InterfaceId, EventInterfaceId).\n"
    "Trace server: the named pipe \\\\.\\pipe\\veltrano.VIGL4, or\n"
    "\\\\NAME\\pipe\\veltrano.VIGL4 with TraceServer=NAME in the section [VIGL].\n";

// Joins the usage lines, the common switches, the profile path and the part for the given system,
// in that order. The 0 to 120 range of /DELAY is written out here and must follow the limit in the
// command line parser.
std::string HelpText(InformationSystem system, const std::string &profilePath)
{
    const std::string program = system == InformationSystem::Windows ? "quorvel.exe" : "quorvel";
    std::string text = "Usage: " + program + " [/HIDE] [/DELAY:n] [/DEBUG]\n";
    // Seven spaces match the width of "Usage: ", so both program names start in the same column.
    text += "       " + program + " --help | --version\n";
    text += "\n"
            "Forwards the alarms of a SCADA node (iFIX or FIX32) to the Norvicaster\n"
            "paging server and keeps acknowledgements in step both ways.\n"
            "\n"
            "Switches begin with / or -, in any letter case; other arguments are ignored:\n"
            "  /HIDE      start with the window hidden\n"
            "  /DELAY:n   wait n seconds (0 to 120) before looking for the node\n"
            "  /DEBUG     send diagnostic lines to the trace server from the start\n"
            "  --help     print this help and exit\n"
            "  --version  print the version and exit\n"
            "\n"
            "One copy runs per session: starting the program again shows the running\n"
            "copy's window and ends.\n"
            "\n"
            "Profile: ";
    // With no path known, the general rule for finding the profile is printed instead of a blank.
    text += profilePath.empty() ? std::string("the program's path with the extension .cfg") : profilePath;
    text += "\n";
    text += system == InformationSystem::Windows ? kWindowsSurroundings : kLinuxSurroundings;
    return text;
}

} // namespace

// The order of the arguments decides, not the order of the two tests: "--version --help" gives
// Version.
std::optional<InformationOption> FindInformationOption(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments) {
        if (argument == kHelpOption)
            return InformationOption::Help;
        if (argument == kVersionOption)
            return InformationOption::Version;
    }
    return std::nullopt;
}

std::string InformationText(InformationOption option, InformationSystem system,
                            const std::string &version, const std::string &profilePath)
{
    // The version line is the same on both systems; system and profilePath matter only for the
    // help.
    if (option == InformationOption::Version)
        return "quorvel " + version + "\n";
    return HelpText(system, profilePath);
}

std::optional<int> AnswerInformationOption(const std::vector<std::string> &arguments,
                                           InformationSystem system, std::ostream &out,
                                           std::ostream &err, const std::string &version,
                                           const std::string &profilePath)
{
    const std::optional<InformationOption> option = FindInformationOption(arguments);
    // An empty result differs from exit code 0: it tells the caller to go on starting the program.
    if (!option)
        return std::nullopt;
    // The flush pushes buffered text out now; without it a failed write could go unnoticed by the
    // test below.
    out << InformationText(*option, system, version, profilePath) << std::flush;
    if (!out) {
        // A full disk or a closed pipe: the text did not arrive.
        err << "quorvel: cannot write the " << (*option == InformationOption::Help ? "help" : "version")
            << " text\n";
        return 1;
    }
    return 0;
}
