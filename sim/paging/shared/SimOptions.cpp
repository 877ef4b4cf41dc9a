/*
 * Turns the words of a command line, with environment defaults for serving, into one SimOptions,
 * and builds the usage text for both platforms. ParseSimOptions resets the options, picks the form
 * by the first word and hands the rest to a helper where that form has values to read. The order
 * of its tests matters, because several forms share a leading dash or slash. On failure the
 * options may be partly filled, so they are meaningful only after a true result.
 */
#include "sim/paging/shared/SimOptions.h"

#include "sim/paging/shared/SimUsageText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, and a UTF-8 byte above 127 can
    // be negative as a plain char, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool StartsWith(const std::string &text, const char *prefix)
{
    // A backward search from position 0 can match only at the start, so the rest of the text is
    // not searched.
    return text.rfind(prefix, 0) == 0;
}

// Shared by the delay command, --delay, its environment variable and hang, so one limit holds for
// them all. delayMs keeps its old value on failure.
bool ParseDelay(const std::string &text, unsigned &delayMs, std::string &error)
{
    // At most nine digits means at most 999999999, which fits a 32-bit unsigned long, so strtoul
    // cannot overflow. Signs, blanks and an empty text fail here too.
    const bool digits = !text.empty() && text.size() <= 9
        && std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
    const unsigned long value = digits ? std::strtoul(text.c_str(), nullptr, 10) : 0;
    // 600000 passes and 600001 does not. A text that is not all digits has value 0, so the digits
    // flag must be tested as well.
    if (!digits || value > simcore::kMaxDelayMs) {
        error = "the delay must be a number of milliseconds from 0 to "
            + std::to_string(simcore::kMaxDelayMs) + ", not '" + text + "'";
        return false;
    }
    delayMs = static_cast<unsigned>(value);
    return true;
}

// The parameter what names the source of the text in the message: a variable or the fail command.
bool ParseSwitch(const std::string &text, bool &value, std::string &error, const std::string &what)
{
    const std::string lower = Lower(text);
    if (lower == "on" || lower == "1" || lower == "yes" || lower == "true") {
        value = true;
        return true;
    }
    if (lower == "off" || lower == "0" || lower == "no" || lower == "false") {
        value = false;
        return true;
    }
    error = what + " must be on or off, not '" + text + "'";
    return false;
}

// A status of eight hexadecimal digits after "0x", such as 0x800706BE.
bool ParseStatus(const std::string &text, unsigned long &status)
{
    // Ten characters are the two of the prefix and exactly eight digits, so 0x5 is not a status.
    if (text.size() != 10 || (text.compare(0, 2, "0x") != 0 && text.compare(0, 2, "0X") != 0))
        return false;
    if (!std::all_of(text.begin() + 2, text.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return false;
    // Eight hexadecimal digits reach at most 0xFFFFFFFF, which fits unsigned long even where that
    // has 32 bits.
    status = std::strtoul(text.c_str() + 2, nullptr, 16);
    // Zero is refused because nFailStatus 0 already stands for E_FAIL.
    return status != 0;
}

// Read by ParseStep from name to step and by SimStepName from step to name, so a new step needs
// just one row here.
const struct
{
    const char *name;
    SimStep step;
} kSteps[] = {{"create", SimStep::Create},
              {"advise", SimStep::Advise},
              {"command", SimStep::Command},
              {"unadvise", SimStep::Unadvise},
              {"release", SimStep::Release}};

bool ParseStep(const std::string &text, SimStep &step)
{
    for (const auto &entry : kSteps) {
        // Only the typed text is lowered, so the names in the table must stay in lower case.
        if (Lower(text) == entry.name) {
            step = entry.step;
            return true;
        }
    }
    return false;
}

// Takes the value of an option that needs one.
bool TakeValue(const std::vector<std::string> &arguments, std::size_t &i, std::string &value,
               std::string &error)
{
    // Written as i + 1 so that the last argument, which has nothing after it, is caught before the
    // access below.
    if (i + 1 >= arguments.size()) {
        error = arguments[i] + " needs a value";
        return false;
    }
    // Moves the caller's loop index onto the value, so the loop goes on after it. The value is
    // taken as it stands: in "--log --fail" the file is named --fail.
    value = arguments[++i];
    return true;
}

// The serving options from arguments[first] on.
bool ParseServe(const std::vector<std::string> &arguments, std::size_t first, SimPlatform platform,
                const SimEnvironment &environment, SimOptions &options, std::string &error)
{
    // The environment is read before the arguments, so that an argument overrides it: with
    // NORVICASTER_SIM_DELAY=500 and --delay 20 the delay is 20.
    const std::string fail = environment("NORVICASTER_SIM_FAIL");
    // An empty value counts as not set. A bad one stops the parsing, even if an argument would
    // have replaced it.
    if (!fail.empty() && !ParseSwitch(fail, options.bFail, error, "NORVICASTER_SIM_FAIL"))
        return false;
    const std::string delay = environment("NORVICASTER_SIM_DELAY");
    if (!delay.empty() && !ParseDelay(delay, options.nDelayMs, error)) {
        // ParseDelay does not say where its text came from, so the variable's name is put in
        // front.
        error = "NORVICASTER_SIM_DELAY: " + error;
        return false;
    }
    options.strLogFile = environment("NORVICASTER_SIM_LOG");
    // Starts at 1 after the word serve and at 0 when the line begins with an option.
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        std::string value;
        if (argument == "--fail") {
            options.bFail = true;
        } else if (platform == SimPlatform::Bus && argument == "--bare") {
            options.bBare = true;
        } else if (argument == "--delay") {
            if (!TakeValue(arguments, i, value, error)
                || !ParseDelay(value, options.nDelayMs, error))
                return false;
        } else if (argument == "--log") {
            if (!TakeValue(arguments, i, options.strLogFile, error))
                return false;
        } else if (platform == SimPlatform::Com
                   && (Lower(argument) == "-embedding" || Lower(argument) == "/embedding")) {
            // COM adds this argument when it starts a local server. Only the action changes, so
            // defaults from the environment still apply.
            options.action = SimAction::Embedding;
        } else {
            error = "serve does not know '" + argument + "'";
            return false;
        }
    }
    return true;
}

bool ParseAckOrEvent(const std::vector<std::string> &arguments, SimOptions &options,
                     std::string &error)
{
    // The caller has set the action already; it decides which options are known and where the one
    // positional argument goes.
    const bool ack = options.action == SimAction::Ack;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "--on-next-command") {
            options.bOnNextCommand = true;
        } else if (ack && argument == "--by") {
            if (!TakeValue(arguments, i, options.strBy, error))
                return false;
        } else if (ack && argument == "--at") {
            if (!TakeValue(arguments, i, options.strTime, error))
                return false;
        } else if (StartsWith(argument, "--")) {
            // --by and --at end up here for event. So does an event text that itself begins with
            // two dashes, as nothing marks the end of the options.
            error = std::string(ack ? "ack" : "event") + " does not know '" + argument + "'";
            return false;
        } else {
            positional.push_back(argument);
        }
    }
    // An unquoted event text of two words arrives as two arguments and is refused, not cut to its
    // first word.
    if (positional.size() != 1) {
        error = ack ? "ack needs exactly one call id, such as SCADA1|T1"
                    : "event needs exactly one text (quote it)";
        return false;
    }
    (ack ? options.strCallId : options.strEventText) = positional.front();
    return true;
}

bool ParseHang(const std::vector<std::string> &arguments, SimOptions &options, std::string &error)
{
    // The count includes the word hang itself: 2 is the time alone, 3 the time and a call.
    if (arguments.size() < 2 || arguments.size() > 3) {
        error = "hang needs a number of milliseconds and, at most, the call it hangs in";
        return false;
    }
    if (!ParseDelay(arguments[1], options.nHangMs, error))
        return false;
    // Without a third argument hangStep keeps its default, Command.
    if (arguments.size() == 3 && !ParseStep(arguments[2], options.hangStep)) {
        error = "hang can hang in create, advise, command, unadvise or release, not '"
            + arguments[2] + "'";
        return false;
    }
    return true;
}

bool ParseFail(const std::vector<std::string> &arguments, SimPlatform platform, SimOptions &options,
               std::string &error)
{
    const bool com = platform == SimPlatform::Com;
    if (arguments.size() != 2) {
        error = com ? "fail needs on, off or a status such as 0x800706BE" : "fail needs on or off";
        return false;
    }
    // The status is tried first because ParseSwitch would reject it. 0x800706BE sets nFailStatus
    // and turns failing on; "on" is no status, goes on to ParseSwitch and leaves nFailStatus at 0.
    if (com && ParseStatus(arguments[1], options.nFailStatus)) {
        options.bFail = true;
        return true;
    }
    return ParseSwitch(arguments[1], options.bFail, error, "fail");
}

bool IsHelp(const std::string &command, SimPlatform platform)
{
    if (command == "-h" || command == "help")
        return true;
    // On the bus --help does not get this far: ParseSimOptions handles a leading "--" before it
    // asks here.
    return platform == SimPlatform::Com && (command == "--help" || command == "/?");
}

} // namespace

bool ParseSimOptions(const std::vector<std::string> &arguments, SimPlatform platform,
                     const SimEnvironment &environment, SimOptions &options, std::string &error)
{
    // Starts from the defaults, so that nothing from an earlier use of the same object remains.
    options = SimOptions{};
    const bool com = platform == SimPlatform::Com;
    // Must come before front(), which is undefined on an empty vector.
    if (arguments.empty())
        return ParseServe(arguments, 0, platform, environment, options, error);
    const std::string &command = arguments.front();
    const std::string lower = Lower(command);
    // Has to precede the general test for a leading dash or slash, which would pass these words to
    // ParseServe and have them refused. Arguments after them are not looked at.
    if (com && (lower == "/regserver" || lower == "-regserver")) {
        options.action = SimAction::RegServer;
        return true;
    }
    if (com && (lower == "/unregserver" || lower == "-unregserver")) {
        options.action = SimAction::UnregServer;
        return true;
    }
    // On the bus a line of options alone serves, unless it asks for help
    // anywhere.
    if (!com && StartsWith(command, "--")) {
        // Help wins even over faulty options, because the search runs before ParseServe: "--delay
        // x --help" shows the help.
        if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()
            || std::find(arguments.begin(), arguments.end(), "-h") != arguments.end()) {
            options.action = SimAction::Help;
            return true;
        }
        return ParseServe(arguments, 0, platform, environment, options, error);
    }
    // Comes before the COM test for a dash or slash, since -h and /? begin the same way.
    if (IsHelp(command, platform)) {
        options.action = SimAction::Help;
        return true;
    }
    if (command == "serve")
        return ParseServe(arguments, 1, platform, environment, options, error);
    // This is how a line with -Embedding alone reaches ParseServe; index 0 keeps that first word
    // among the options to be read.
    if (com && (StartsWith(command, "-") || StartsWith(command, "/")))
        return ParseServe(arguments, 0, platform, environment, options, error);
    // Command words are compared as typed, so "Ack" is unknown, while the registration words above
    // match in any case.
    if (command == "ack" || command == "event") {
        options.action = command == "ack" ? SimAction::Ack : SimAction::Event;
        return ParseAckOrEvent(arguments, options, error);
    }
    if (command == "fail") {
        options.action = SimAction::Fail;
        return ParseFail(arguments, platform, options, error);
    }
    if (com && command == "hang") {
        options.action = SimAction::Hang;
        return ParseHang(arguments, options, error);
    }
    if (command == "delay") {
        options.action = SimAction::Delay;
        if (arguments.size() != 2) {
            error = "delay needs a number of milliseconds";
            return false;
        }
        // Fills the same field as --delay does for serving; the action tells the two uses apart.
        return ParseDelay(arguments[1], options.nDelayMs, error);
    }
    // The commands without arguments. A row marked for COM is skipped on the bus, so "wake" is
    // reported there as an unknown command.
    const struct
    {
        const char *name;
        SimAction action;
        bool bComOnly;
    } plain[] = {{"calls", SimAction::Calls, false},
                 {"commands", SimAction::Commands, false},
                 {"sinks", SimAction::Sinks, false},
                 {"wake", SimAction::Wake, true},
                 {"quit", SimAction::Quit, false}};
    for (const auto &entry : plain) {
        if (command != entry.name || (entry.bComOnly && !com))
            continue;
        // The command word itself is the one argument allowed.
        if (arguments.size() != 1) {
            error = command + " takes no arguments";
            return false;
        }
        options.action = entry.action;
        return true;
    }
    error = "unknown command '" + command + "'";
    return false;
}

std::string SimStepName(SimStep step)
{
    for (const auto &entry : kSteps) {
        if (entry.step == step)
            return entry.name;
    }
    // Reached only for a value that has no row in kSteps.
    return "call";
}

bool IsControlAction(SimAction action)
{
    switch (action) {
    case SimAction::Ack:
    case SimAction::Event:
    case SimAction::Fail:
    case SimAction::Delay:
    case SimAction::Hang:
    case SimAction::Calls:
    case SimAction::Commands:
    case SimAction::Sinks:
    case SimAction::Quit:
        return true;
    // Wake falls here although it is typed like the control commands, along with serving,
    // registration and help.
    default:
        return false;
    }
}

std::string SimUsage(SimPlatform platform)
{
    // Both texts begin with a std::string because the shared parts are char arrays, and two of
    // those cannot be joined with +.
    if (platform == SimPlatform::Bus)
        return std::string(
                   "Usage: norvicaster-sim [serve] [--fail] [--delay MS] [--log FILE] [--bare]\n")
            + simcore::kControlUsageLines
            + "\n"
              "A simulated Norvicaster paging server on the D-Bus session bus, under the\n"
              "name com.norvicaster.Server. 'serve' (the default) runs the server and\n"
              "prints one line for every command it receives; the other forms control a\n"
              "server that is running.\n"
              "\n"
              "Serving:\n"
            + simcore::kServeOptions
            + "  --bare          own the name but offer no server object (a broken server)\n"
              "\n"
            + simcore::kControlCommands
            + "  quit            stop the server\n"
              "\n"
              "Environment:\n"
              "  DBUS_SESSION_BUS_ADDRESS  the session bus\n"
            + simcore::kServeEnvironment + "\n" + simcore::kExitStatus;
    return std::string("Usage: norvicaster-sim [serve] [--fail] [--delay MS] [--log FILE]\n"
                       "       norvicaster-sim /RegServer | /UnregServer\n")
        + simcore::kControlUsageLines
        + "       norvicaster-sim fail 0xSTATUS\n"
          "       norvicaster-sim hang MS [create|advise|command|unadvise|release]\n"
          "       norvicaster-sim wake\n"
          "\n"
          "A simulated Norvicaster paging server: a COM local server, class\n"
          "Norvicaster.Server. COM starts it (with -Embedding) when a client creates\n"
          "the class, and it ends when the last client lets go; 'serve' runs it\n"
          "until 'quit'. It prints one line for every command it receives; the\n"
          "other forms control the running server (over the pipe\n"
          "\\\\.\\pipe\\norvicaster-sim).\n"
          "\n"
          "Registering:\n"
          "  /RegServer      register the class, its ProgID, its interfaces and its\n"
          "                  type library for this user and for the machine\n"
          "  /UnregServer    remove all of that again\n"
          "\n"
          "Serving:\n"
        + simcore::kServeOptions + "\n" + simcore::kControlCommands
        + "  fail 0xSTATUS  make every command fail with that status, such as\n"
          "                  0x800706BE (the call failed on its way)\n"
          "  hang MS [CALL]  the next call of that kind (command if none is named)\n"
          "                  sleeps MS milliseconds without pumping messages: the\n"
          "                  server answers nobody meanwhile, its pipe included\n"
          "  wake            end such a sleep, or the wait of a late answer, now\n"
          "  quit            stop the server (its clients find it gone)\n"
          "\n"
          "Environment (read by the server when it starts; COM hands it the\n"
          "environment of the client that started it):\n"
        + simcore::kServeEnvironment + "\n" + simcore::kExitStatus;
}
