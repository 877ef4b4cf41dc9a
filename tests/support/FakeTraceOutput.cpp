/*
 * Turns each call on the trace channel into one text in events, so a test can compare the whole
 * sequence.
 */
#include "tests/support/FakeTraceOutput.h"

#include <cstdio>

std::uint32_t FakeTraceOutput::Connect()
{
    events.push_back("connect");
    return 0;
}

void FakeTraceOutput::BeginLine(std::uint32_t value)
{
    char text[32];
    // Pads to eight upper-case hex digits: 0x1F is recorded as "begin 0000001F".
    std::snprintf(text, sizeof text, "begin %08X", static_cast<unsigned>(value));
    events.push_back(text);
}

void FakeTraceOutput::Print(const std::string &text) { events.push_back("print " + text); }

std::vector<std::string> FakeTraceOutput::Printed() const
{
    std::vector<std::string> texts;
    for (const std::string &event : events) {
        if (event.rfind("print ", 0) == 0)
            texts.push_back(event.substr(6));
    }
    return texts;
}
