/*
 * Turns one command text into a Command by trying the exact exit text, then send2, then the two
 * commands that take a call id. The first form whose start matches decides, so a malformed send2
 * is reported as such and not as unknown. Failures come back as kind Invalid with strError set.
 */
#include "SimCommandGrammar.h"

#include <regex>
#include <utility>

namespace simcore {

namespace {

// [\s\S]: any character, line breaks included.
const std::regex kSend2(R"re(^\[send2\("([^"]*)","([\s\S]*)","([\s\S]*)",(-?\d+),"([^"]*)","([^"]*)",([\s\S]*)\)\]$)re");

Command Invalid(const std::string &error)
{
    Command command;
    command.strError = error;
    return command;
}

bool StartsWith(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

Command ParseCommand(const std::string &text)
{
    Command command;
    if (text == "[exit()]") {
        command.kind = CommandKind::Exit;
        return command;
    }
    if (StartsWith(text, "[send2(")) {
        std::smatch match;
        // The greedy text group takes as much as still leaves a valid tail: in
        // [send2("A","x","y","",1,"s","c",)] the text is x","y and the third argument is empty.
        if (!std::regex_match(text, match, kSend2))
            return Invalid("send2 wants seven arguments: [send2(\"area\",\"text\",\"\",priority,\"sender\",\"call id\",)]");
        try {
            // The pattern admits only an optional minus and digits, so what can fail here is a
            // number beyond 64 bits.
            command.nPriority = std::stoll(match[4].str());
        } catch (const std::exception &) {
            return Invalid("send2: the priority " + match[4].str() + " is out of range");
        }
        command.kind = CommandKind::Send2;
        command.strArea = match[1].str();
        command.strText = match[2].str();
        command.strThird = match[3].str();
        command.strSender = match[5].str();
        command.strCallId = match[6].str();
        command.strLast = match[7].str();
        return command;
    }
    for (const auto &[name, kind] : {std::pair{std::string("SignCid"), CommandKind::SignCid},
                                     std::pair{std::string("AbortCid"), CommandKind::AbortCid}}) {
        const std::string start = "[" + name + "(";
        if (!StartsWith(text, start))
            continue;
        if (text.size() < start.size() + 2 || text.compare(text.size() - 2, 2, ")]") != 0)
            return Invalid(name + " wants one call id: [" + name + "(node|tag)]");
        command.kind = kind;
        // Cuts off the start and the closing two characters. [SignCid()] has 11 characters and a
        // start of 9, which leaves 0, so an empty id is accepted.
        command.strCallId = text.substr(start.size(), text.size() - start.size() - 2);
        return command;
    }
    return Invalid("unknown command (known: send2, SignCid, AbortCid, exit)");
}

} // namespace simcore
