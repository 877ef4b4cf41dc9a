#pragma once
// The client end of the trace server's pipe. Lines go out as a header message
// followed by text messages; the server is polled at most once every 10
// seconds. Without a server everything is dropped quietly: no failure of the
// channel reaches the user or stops the caller.
//
// Messages, numbers little-endian, each in one write:
//   poll request  02                     reply: up to 8 bytes, state then second value
//   line header   09 v0 v1 v2 v3         (the program sends 09 00 00 00 80)
//   text          04 followed by n bytes, n at most 30000
// A text travels as its characters and its NUL, cut into pieces of at most
// 30000 bytes, one text message each; only the last piece ends with the NUL.
//
// Every pipe operation runs under the channel's lock. The tick count and the
// server name come from outside so that tests can drive the clock and choose
// the server.
#include "trace/CriticalSection.h"
#include "platform/PipeTransport.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CTraceChannel
{
public:
    using TickSource = std::function<std::uint32_t()>;
    using ServerNameSource = std::function<std::string()>;

    // Minimum spacing of two connect attempts, in ticks (milliseconds).
    static constexpr std::uint32_t kConnectInterval = 10000;
    // The second server value after construction and after a reply shorter than 8 bytes.
    static constexpr std::uint32_t kDefaultSecondValue = 470;
    // Longest text piece in one message.
    static constexpr std::size_t kMaxTextPiece = 30000;
    // Longest pipe name that is ever opened.
    static constexpr std::size_t kMaxPipeName = 259;
    // The line header value the program sends.
    static constexpr std::uint32_t kLineHeaderValue = 0x80000000u;

    // serverName is asked once, at the first connect attempt; tickCount is
    // read at construction and at each connect attempt, and must be set.
    CTraceChannel(ServerNameSource serverName, TickSource tickCount);
    // Ends the channel for good. Only plain fields are touched by the calls
    // that may still arrive afterwards, so an object in static storage stays
    // safe to call: Connect returns 0, headers and texts find no handle.
    ~CTraceChannel();
    CTraceChannel(const CTraceChannel &) = delete;
    CTraceChannel &operator=(const CTraceChannel &) = delete;

    // Opens the pipe if needed and polls the server, at most once every
    // kConnectInterval ticks; returns the server state (0: no server).
    std::uint32_t Connect();
    void WriteLineHeader(std::uint32_t value);
    // Sends text up to its first NUL.
    void WriteText(const char *text);
    // Formats printf-style into a buffer that starts at 4096 bytes and doubles
    // while it is below 0x10000000 bytes, then sends the result as a text. A
    // line that cannot be formatted, or does not fit, is dropped.
    void WriteFormatted(const char *format, std::va_list args);

    std::uint32_t GetServerState() const { return m_nServerState; }
    std::uint32_t GetSecondServerValue() const { return m_nSecondValue; }
    bool IsConnected() const { return m_hPipe != platform::kNoPipe; }
    // Empty until the first connect attempt.
    std::string GetPipeName() const;

private:
    // False when there is no pipe to write to; the server then counts as
    // gone (state 0).
    bool CanWrite();
    // Under the lock, with the pipe open: sends a poll request and takes
    // the state and second value from the reply.
    void PollServer();
    // Under the lock.
    void ClosePipeHandle();

    std::atomic<bool> m_bClosed{false};
    std::atomic<platform::PipeHandle> m_hPipe{platform::kNoPipe};
    std::atomic<std::uint32_t> m_dwLastAttempt;
    std::atomic<std::uint32_t> m_nServerState{0};
    std::atomic<std::uint32_t> m_nSecondValue{kDefaultSecondValue};
    std::string m_strPipeName;
    CCriticalSection m_lock;

    std::once_flag m_pipeNameBuilt;
    ServerNameSource m_serverName;
    TickSource m_tickCount;
};
