#pragma once
// How long a link waits for the paging server, the same over every transport.
//
// A call waits at most 5 s for its answer: long beyond any healthy server's
// answer, and short enough that a hung server costs a handful of poll ticks
// per command. Once a call has run out of time, the server counts as
// unresponsive and the following calls wait only 500 ms, until one is
// answered in time again: the message still reaches the server, but a hung
// server no longer holds the poll tick for seconds per command (a tick may
// send two commands for each of its records).
#include <cstdint>

struct ServerCallWaits
{
    std::uint32_t commandMs = 5000;
    std::uint32_t unresponsiveMs = 500;
};

class CServerWaitPolicy
{
public:
    explicit CServerWaitPolicy(const ServerCallWaits &waits) : m_waits(waits) {}

    // The longest wait for the next call.
    std::uint32_t NextWaitMs() const
    {
        return m_bUnresponsive ? m_waits.unresponsiveMs : m_waits.commandMs;
    }
    // How the last call ended: answered in time, or given up.
    void NoteAnswered() { m_bUnresponsive = false; }
    void NoteRanOut() { m_bUnresponsive = true; }

private:
    ServerCallWaits m_waits;
    // A call ran out of time and none has been answered in time since.
    bool m_bUnresponsive = false;
};
