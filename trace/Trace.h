#pragma once
// Diagnostic lines to the external trace server. A line is written as
// TraceConnect(); TraceBeginLine(0x80000000); TracePrintf("...\n", ...);
// Everything is dropped quietly when no server listens.
#include <cstdint>
#include <string>

std::uint32_t TraceConnect();
void TraceBeginLine(std::uint32_t value);
void TraceWrite(const std::string &text);
// True while the pipe to a trace server is open: only then do lines go out.
bool TraceIsConnected();
void TracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
