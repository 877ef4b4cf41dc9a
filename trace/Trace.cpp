#include "trace/Trace.h"

#include "platform/TickCount.h"
#include "settings/Profile.h"
#include "trace/TraceChannel.h"

#include <cstdarg>

namespace {

std::string ReadTraceServerName()
{
    CProfile profile;
    return profile.GetString("VIGL", "TraceServer", ".");
}

// Both flags are set before any constructor runs and stay readable after
// every destructor: calls from other static objects' constructors or
// destructors find no channel and do nothing.
constinit bool s_bChannelBuilt = false;
constinit bool s_bChannelEnded = false;

// The program's one channel, built before the program's own code starts and
// ended after it returns.
struct GlobalChannel
{
    GlobalChannel() { s_bChannelBuilt = true; }
    ~GlobalChannel() { s_bChannelEnded = true; }

    CTraceChannel channel{ReadTraceServerName, platform::GetSystemTickCount};
};

GlobalChannel s_global;

CTraceChannel *Channel()
{
    return s_bChannelBuilt && !s_bChannelEnded ? &s_global.channel : nullptr;
}

} // namespace

std::uint32_t TraceConnect()
{
    CTraceChannel *channel = Channel();
    return channel != nullptr ? channel->Connect() : 0;
}

void TraceBeginLine(std::uint32_t value)
{
    if (CTraceChannel *channel = Channel())
        channel->WriteLineHeader(value);
}

void TraceWrite(const std::string &text)
{
    if (CTraceChannel *channel = Channel())
        channel->WriteText(text.c_str());
}

bool TraceIsConnected()
{
    CTraceChannel *channel = Channel();
    return channel != nullptr && channel->IsConnected();
}

void TracePrintf(const char *format, ...)
{
    CTraceChannel *channel = Channel();
    if (channel == nullptr)
        return;
    va_list args;
    va_start(args, format);
    channel->WriteFormatted(format, args);
    va_end(args);
}
