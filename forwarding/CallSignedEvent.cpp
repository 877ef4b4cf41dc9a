#include "forwarding/CallSignedEvent.h"

#include <regex>

const char kCallSignedPattern[] = "\\[CallSigned\\(\\\"(.*)\\\",\\\"(.*)\\\",\\\"(.*)\\\"\\)\\]";

namespace {

// Stand-in until our own engine is in the tree: the same pattern, greedy and
// leftmost-first like it, with '.' matching any character.
const std::regex &CallSignedExpression()
{
    static const std::regex expression(
        R"re(\[CallSigned\("([\s\S]*)","([\s\S]*)","([\s\S]*)"\)\])re", std::regex::ECMAScript);
    return expression;
}

} // namespace

bool MatchCallSignedEvent(const std::string &text, std::string &callId)
{
    // The event is a C text: it ends at its first NUL.
    const std::string subject(text.c_str());
    std::smatch match;
    if (!std::regex_search(subject, match, CallSignedExpression()))
        return false;
    callId = match[3].str();
    return true;
}
