// The trace channel and the pipe transport against a real named-pipe server
// in this process: message mode, the bytes of every message, bounded waits.
#include "platform/PipeTransport.h"
#include "trace/TraceChannel.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One pipe instance that takes one client, records its messages and answers
// each poll request (0x02) with the reply given.
class NamedPipeServer
{
public:
    NamedPipeServer(const std::string &name, std::string pollReply)
        : m_pollReply(std::move(pollReply))
    {
        m_hPipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 65536, 65536, 0,
                                   nullptr);
        if (m_hPipe != INVALID_HANDLE_VALUE)
            m_thread = std::thread([this] { Serve(); });
    }
    ~NamedPipeServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_hPipe != INVALID_HANDLE_VALUE)
            CloseHandle(m_hPipe);
    }
    NamedPipeServer(const NamedPipeServer &) = delete;
    NamedPipeServer &operator=(const NamedPipeServer &) = delete;

    bool IsListening() const { return m_hPipe != INVALID_HANDLE_VALUE; }

    // Waits until the client has gone, then gives what it sent.
    std::vector<std::string> MessagesAfterClientLeft()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_messages;
    }

private:
    void Serve()
    {
        if (!ConnectNamedPipe(m_hPipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            return;
        std::vector<char> buffer(65536);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(m_hPipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
                return;
            m_messages.emplace_back(buffer.data(), got);
            if (got == 1 && buffer[0] == 0x02 && !m_pollReply.empty()) {
                DWORD written = 0;
                WriteFile(m_hPipe, m_pollReply.data(), static_cast<DWORD>(m_pollReply.size()), &written, nullptr);
            }
        }
    }

    std::string m_pollReply;
    HANDLE m_hPipe = INVALID_HANDLE_VALUE;
    std::thread m_thread;
    std::vector<std::string> m_messages;
};

std::string PipeName(const char *what)
{
    return "\\\\.\\pipe\\quorvel-test-" + std::to_string(GetCurrentProcessId()) + "-" + what;
}

std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

void Format(CTraceChannel &channel, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    channel.WriteFormatted(format, args);
    va_end(args);
}

TEST(TracePipeTest, ALineArrivesByteExactAtTheNamedPipe)
{
    // The channel's own pipe on this machine: the one case that uses it.
    NamedPipeServer server("\\\\.\\pipe\\veltrano.VIGL4", Bytes({7, 0, 0, 0, 9, 0, 0, 0}));
    ASSERT_TRUE(server.IsListening());
    {
        std::uint32_t now = 100000;
        CTraceChannel channel([] { return std::string("."); }, [&now] { return now; });
        EXPECT_EQ(channel.Connect(), 7u);
        EXPECT_EQ(channel.GetSecondServerValue(), 9u);
        channel.WriteLineHeader(CTraceChannel::kLineHeaderValue);
        Format(channel, "Alarm %s quittiert: %d\n", "T1", 3);
        channel.WriteText(std::string(65000, 'z').c_str());
    }
    const std::vector<std::string> messages = server.MessagesAfterClientLeft();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0], Bytes({0x02}));
    EXPECT_EQ(messages[1], Bytes({0x09, 0x00, 0x00, 0x00, 0x80}));
    EXPECT_EQ(messages[2], std::string("\x04" "Alarm T1 quittiert: 3\n", 23) + '\0');
    EXPECT_EQ(messages[3], '\x04' + std::string(30000, 'z'));
    EXPECT_EQ(messages[4], '\x04' + std::string(30000, 'z'));
    EXPECT_EQ(messages[5], '\x04' + std::string(5000, 'z') + '\0');
}

TEST(PipeTransportWindowsTest, NoServerMeansNoPipe)
{
    EXPECT_EQ(OpenPipe(PipeName("nobody")), kNoPipe);
    EXPECT_EQ(OpenPipe("\\\\.\\pipe\\.."), kNoPipe);
    EXPECT_EQ(OpenPipe("C:\\Windows\\win.ini"), kNoPipe);
}

TEST(PipeTransportWindowsTest, ALongerReplyIsCutAndTheNextReadGetsTheNextMessage)
{
    const std::string name = PipeName("cut");
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const PipeHandle client = OpenPipe(name);
    ASSERT_NE(client, kNoPipe);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(server, "0123456789ABCDEF", 16, &written, nullptr));
    ASSERT_TRUE(WriteFile(server, "next", 4, &written, nullptr));

    char buffer[8] = {};
    std::size_t received = 0;
    ASSERT_TRUE(ReadPipe(client, buffer, sizeof buffer, received));
    EXPECT_EQ(std::string(buffer, received), "01234567");
    ASSERT_TRUE(ReadPipe(client, buffer, sizeof buffer, received));
    EXPECT_EQ(std::string(buffer, received), "next");

    ClosePipe(client);
    CloseHandle(server);
}

TEST(PipeTransportWindowsTest, ASilentServerCostsABoundedRead)
{
    const std::string name = PipeName("silent");
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const PipeHandle client = OpenPipe(name);
    ASSERT_NE(client, kNoPipe);

    char buffer[8];
    std::size_t received = 0;
    EXPECT_FALSE(ReadPipe(client, buffer, sizeof buffer, received));
    EXPECT_EQ(received, 0u);

    // The pipe still works after the cancelled read.
    std::size_t sent = 0;
    EXPECT_TRUE(WritePipe(client, "\x02", 1, sent));
    EXPECT_EQ(sent, 1u);
    ClosePipe(client);
    CloseHandle(server);
}

TEST(PipeTransportWindowsTest, AServerThatWentAwayFailsTheWrite)
{
    const std::string name = PipeName("gone");
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const PipeHandle client = OpenPipe(name);
    ASSERT_NE(client, kNoPipe);
    DisconnectNamedPipe(server);
    CloseHandle(server);

    std::size_t sent = 0;
    EXPECT_FALSE(WritePipe(client, "\x02", 1, sent));
    ClosePipe(client);
}

} // namespace
