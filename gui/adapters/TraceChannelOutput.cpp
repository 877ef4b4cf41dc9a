#include "gui/adapters/TraceChannelOutput.h"

#include "platform/LogText.h"
#include "trace/Trace.h"

std::uint32_t CTraceChannelOutput::Connect() { return TraceConnect(); }

void CTraceChannelOutput::BeginLine(std::uint32_t value) { TraceBeginLine(value); }

// Through TracePrintf rather than TraceWrite, so a line takes the same road
// (and the same limits) as one formatted by the channel itself. A line
// holds texts of the node's: a line break or an escape sequence in one must
// not make the viewer show a line the program never wrote.
void CTraceChannelOutput::Print(const std::string &text)
{
    TracePrintf("%s", platform::EscapeControlCharactersInLine(text).c_str());
}

bool CTraceChannelOutput::TakesLines()
{
    return TraceIsConnected();
}
