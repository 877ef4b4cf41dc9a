#pragma once
// Where diagnostic lines go. The program uses CTraceChannelOutput, which
// writes to the trace channel; tests record the calls.
#include <cstdint>
#include <string>

class ITraceOutput
{
public:
    virtual ~ITraceOutput() = default;
    virtual std::uint32_t Connect() = 0;
    virtual void BeginLine(std::uint32_t value) = 0;
    // Sends one text that is already formatted.
    virtual void Print(const std::string &text) = 0;
    // False while a line printed now would be dropped (no trace server
    // connected), so work that only feeds such a line can be spared.
    virtual bool TakesLines() { return true; }
};
