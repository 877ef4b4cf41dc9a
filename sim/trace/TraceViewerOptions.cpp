/*
 * Reads the viewer's command line into TraceViewerOptions and builds its output texts. The parser
 * walks the words once, splits off or fetches each option's value, then stores it by option name,
 * so a repeated option keeps its last value. Values are stored as they are read, so options may be
 * partly filled when an error text comes back.
 */
#include "sim/trace/TraceViewerOptions.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

bool ParseValue(const std::string &text, std::uint32_t &value)
{
    errno = 0;
    char *end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 0);
    // The range covers signed and unsigned 32-bit numbers, and the cast wraps negative ones: -1
    // becomes 4294967295. Empty text needs its own test, since strtoll would stop at the
    // terminator and give 0.
    if (text.empty() || *end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > UINT32_MAX)
        return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

} // namespace

std::string ParseTraceViewerOptions(const std::vector<std::string> &arguments, const std::string &endpointOption,
                                    const std::string &endpointWhat, TraceViewerOptions &options)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::string value;
        bool hasValue = false;
        if (option == "-h" || option == "--help") {
            options.help = true;
            return std::string();
        }
        const std::size_t equals = option.find('=');
        // Split at the first equals sign only: "--state=5" becomes "--state" and "5", while later
        // equals signs stay in the value.
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
            hasValue = true;
        }
        if (option != "--server" && option != endpointOption && option != "--state" && option != "--value"
            && option != "--reply-bytes")
            return "unknown option \"" + option + "\"";
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return option + " needs a value";
            // The next word is taken as the value whatever it looks like, and i moves past it.
            value = arguments[++i];
        }
        if (option == "--server") {
            options.server = value;
        } else if (option == endpointOption) {
            if (value.empty())
                return endpointOption + " needs a " + endpointWhat;
            options.endpoint = value;
        } else if (option == "--state" || option == "--value") {
            std::uint32_t &target = option == "--state" ? options.answer.state : options.answer.second;
            if (!ParseValue(value, target))
                return "invalid number for " + option + ": \"" + value + "\"";
        } else {
            if (value != "8" && value != "4" && value != "2" && value != "0")
                return "--reply-bytes must be 8, 4, 2 or 0";
            // value is one digit by now, so this gives the number.
            options.answer.bytes = value[0] - '0';
        }
    }
    return std::string();
}

std::string FormatTraceLine(const std::string &stamp, long pid, const std::string &line)
{
    return stamp + " [" + std::to_string(pid) + "] " + PrintableLine(line) + "\n";
}

std::string ListeningNote(const std::string &where, const PollAnswer &answer)
{
    return "quorvel-trace: listening on " + where + " (poll reply: state " + std::to_string(answer.state)
           + ", value " + std::to_string(answer.second) + ", " + std::to_string(answer.bytes) + " bytes)\n";
}
