#include "gui/adapters/TraceChannelOutput.h"

#include "trace/Trace.h"

std::uint32_t CTraceChannelOutput::Connect() { return TraceConnect(); }

void CTraceChannelOutput::BeginLine(std::uint32_t value) { TraceBeginLine(value); }

// Through TracePrintf rather than TraceWrite, so a line takes the same road
// (and the same limits) as one formatted by the channel itself.
void CTraceChannelOutput::Print(const std::string &text) { TracePrintf("%s", text.c_str()); }

bool CTraceChannelOutput::TakesLines()
{
    return TraceIsConnected();
}
