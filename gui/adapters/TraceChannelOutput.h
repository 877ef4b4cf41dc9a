#pragma once
// The trace output of the running program: the process-wide trace channel.
#include "forwarding/TraceOutput.h"

class CTraceChannelOutput : public ITraceOutput
{
public:
    std::uint32_t Connect() override;
    void BeginLine(std::uint32_t value) override;
    void Print(const std::string &text) override;
    bool TakesLines() override;
};
