#pragma once
// The paging server reports an acknowledged call with an event text that
// holds [CallSigned("who","when","call id")].
#include <string>

// The event pattern, in the syntax of our regular-expression engine.
extern const char kCallSignedPattern[];

// True when the pattern matches somewhere in the text (upper and lower case
// distinct); callId is then the third argument.
bool MatchCallSignedEvent(const std::string &text, std::string &callId);
