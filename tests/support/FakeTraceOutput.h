#pragma once
// Records what goes to the trace channel: "connect", "begin 80000000" and
// "print <text>", in order.
#include "forwarding/TraceOutput.h"

#include <string>
#include <vector>

class FakeTraceOutput : public ITraceOutput
{
public:
    std::uint32_t Connect() override;
    void BeginLine(std::uint32_t value) override;
    void Print(const std::string &text) override;
    bool TakesLines() override { return takesLines; }

    // The printed texts alone.
    std::vector<std::string> Printed() const;

    std::vector<std::string> events;
    bool takesLines = true; // false: as if no trace server were connected
};
