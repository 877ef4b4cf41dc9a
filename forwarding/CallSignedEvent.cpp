#include "forwarding/CallSignedEvent.h"

#include "regex/RegPattern.h"

const char kCallSignedPattern[] = "\\[CallSigned\\(\\\"(.*)\\\",\\\"(.*)\\\",\\\"(.*)\\\"\\)\\]";

bool MatchCallSignedEvent(const std::string &text, std::string &callId)
{
    // One pattern object per event, upper and lower case distinct.
    CRegPattern pattern(kCallSignedPattern, false);
    if (!pattern.Match(text))
        return false;
    callId = pattern.GetGroup(3);
    return true;
}
