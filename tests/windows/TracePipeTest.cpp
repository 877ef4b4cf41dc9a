// The trace channel and the pipe transport against a real named-pipe server
// in this process: message mode, the bytes of every message, bounded waits.
#include "platform/PipeTransport.h"
#include "platform/win32/PipeServerCheck.h"
#include "tests/support/NamedRows.h"
#include "trace/TraceChannel.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::ClosePipe;
using platform::DiscardPipeInput;
using platform::kNoPipe;
using platform::kPipeMostDroppedBytes;
using platform::kPipeReadTimeoutMs;
using platform::OpenPipe;
using platform::PipeHandle;
using platform::PipeRead;
using platform::ReadPipe;
using platform::WritePipe;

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
    ASSERT_EQ(ReadPipe(client, buffer, sizeof buffer, received), PipeRead::Message);
    EXPECT_EQ(std::string(buffer, received), "01234567");
    ASSERT_EQ(ReadPipe(client, buffer, sizeof buffer, received), PipeRead::Message);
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
    EXPECT_EQ(ReadPipe(client, buffer, sizeof buffer, received), PipeRead::NoMessage);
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

// Waits until something has arrived to read, at most 10 s.
bool WaitForInput(PipeHandle client)
{
    DWORD available = 0;
    for (int waited = 0; waited < 10000; waited += 20) {
        if (PeekNamedPipe(client, nullptr, 0, nullptr, &available, nullptr) && available > 0)
            return true;
        Sleep(20);
    }
    return false;
}

// A reply far longer than the 8 bytes asked for is a server flooding the
// pipe: the client drops at most kPipeMostDroppedBytes of it, then gives the
// pipe up. Shorter surplus is dropped and the pipe goes on.
struct LongReplyRow
{
    const char *name;
    std::size_t replySize;
    std::uint32_t expectedState;
    bool stillConnected;
};

const LongReplyRow kLongReplies[] = {
    {"JustUnderTheLimit", kPipeMostDroppedBytes - 4096, 7, true},
    {"OverTheLimit", kPipeMostDroppedBytes + 4096, 0, false},
    {"SixteenMegabytes", 16u << 20, 0, false},
};

class LongPollReplyTest : public ::testing::TestWithParam<LongReplyRow>
{
};

TEST_P(LongPollReplyTest, IsDroppedUpToTheLimitElseTheServerCountsAsGone)
{
    const LongReplyRow &row = GetParam();
    std::string reply(row.replySize, 'x');
    reply.replace(0, 8, Bytes({7, 0, 0, 0, 9, 0, 0, 0}));
    const std::string name = PipeName(row.name);
    NamedPipeServer server(name, reply);
    ASSERT_TRUE(server.IsListening());
    const PipeHandle client = OpenPipe(name);
    ASSERT_NE(client, kNoPipe);
    std::size_t sent = 0;
    ASSERT_TRUE(WritePipe(client, "\x02", 1, sent));
    // The whole reply is on its way before the read starts, so that how fast
    // the system copies it does not matter.
    ASSERT_TRUE(WaitForInput(client));
    unsigned char buffer[8] = {};
    std::size_t received = 0;
    const PipeRead read = ReadPipe(client, buffer, sizeof buffer, received);
    EXPECT_EQ(read, row.stillConnected ? PipeRead::Message : PipeRead::Broken);
    if (row.stillConnected) {
        EXPECT_EQ(buffer[0], row.expectedState);
    }
    ClosePipe(client);
}

INSTANTIATE_TEST_SUITE_P(Rows, LongPollReplyTest, ::testing::ValuesIn(kLongReplies),
                         named_rows::RowName());

// A pipe server end made here, and the client end opened on it.
class ConnectedPipe
{
public:
    explicit ConnectedPipe(const char *what)
        : m_hServer(CreateNamedPipeA(PipeName(what).c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr))
        , m_hClient(m_hServer != INVALID_HANDLE_VALUE ? OpenPipe(PipeName(what)) : kNoPipe)
    {
    }
    ~ConnectedPipe()
    {
        ClosePipe(m_hClient);
        if (m_hServer != INVALID_HANDLE_VALUE)
            CloseHandle(m_hServer);
    }
    ConnectedPipe(const ConnectedPipe &) = delete;
    ConnectedPipe &operator=(const ConnectedPipe &) = delete;

    bool IsOpen() const { return m_hServer != INVALID_HANDLE_VALUE && m_hClient != kNoPipe; }
    HANDLE Server() const { return m_hServer; }
    PipeHandle Client() const { return m_hClient; }

private:
    HANDLE m_hServer;
    PipeHandle m_hClient;
};

// A reply that comes after the read gave up belongs to that poll: the next
// poll must not take it for its own answer.
TEST(PipeTransportWindowsTest, ALateReplyIsDroppedBeforeTheNextPoll)
{
    ConnectedPipe pipe("late");
    ASSERT_TRUE(pipe.IsOpen());
    const HANDLE server = pipe.Server();
    const PipeHandle client = pipe.Client();
    std::thread answering([server] {
        char request[8];
        DWORD got = 0;
        DWORD written = 0;
        if (!ReadFile(server, request, sizeof request, &got, nullptr))
            return;
        Sleep(kPipeReadTimeoutMs + 300);
        WriteFile(server, "late", 4, &written, nullptr);
        if (ReadFile(server, request, sizeof request, &got, nullptr))
            WriteFile(server, "second", 6, &written, nullptr);
    });

    std::size_t sent = 0;
    char buffer[8] = {};
    std::size_t received = 0;
    ASSERT_TRUE(WritePipe(client, "\x02", 1, sent));
    EXPECT_EQ(ReadPipe(client, buffer, sizeof buffer, received), PipeRead::NoMessage);
    // The late reply is there before the next poll goes out.
    ASSERT_TRUE(WaitForInput(client));

    EXPECT_TRUE(DiscardPipeInput(client));
    ASSERT_TRUE(WritePipe(client, "\x02", 1, sent));
    ASSERT_EQ(ReadPipe(client, buffer, sizeof buffer, received), PipeRead::Message);
    EXPECT_EQ(std::string(buffer, received), "second");
    answering.join();
}

// Who may serve the local trace pipe: this user or the system account, never
// another user of the machine. The server here is this process; a stranger
// is played by checking it against a user that is not this one.
struct ServerUserRow
{
    const char *name;
    const char *user; // a SID, or "" for this process's own user
    bool accepted;
};

const ServerUserRow kServerUsers[] = {
    {"OwnUser", "", true},
    {"AnotherUser", "S-1-5-21-1004336348-1177238915-682003330-1001", false},
    {"Guest", "S-1-5-32-546", false},
};

class PipeServerUserTest : public ::testing::TestWithParam<ServerUserRow>
{
};

TEST_P(PipeServerUserTest, OnlyThisUserOrTheSystemServesTheLocalPipe)
{
    const ServerUserRow &row = GetParam();
    ConnectedPipe pipe(row.name);
    ASSERT_TRUE(pipe.IsOpen()) << "this process serves the pipe as this user";
    const PipeHandle client = pipe.Client();
    if (*row.user == '\0') {
        EXPECT_EQ(platform::win32::IsPipeServerOwnUserOrSystem(client), row.accepted);
    } else {
        PSID user = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidA(row.user, &user));
        EXPECT_EQ(platform::win32::IsPipeServerUserOrSystem(client, user), row.accepted);
        LocalFree(user);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PipeServerUserTest, ::testing::ValuesIn(kServerUsers),
                         named_rows::RowName());

// The client lets the server identify it, never act as it. Wine gives every
// pipe server the impersonation level whatever the client asked for, so
// there the case can only say so.
TEST(PipeTransportWindowsTest, TheServerMayIdentifyTheClientButNotActAsIt)
{
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr) {
        GTEST_SKIP() << "Wine does not honour the impersonation level a pipe client asks for";
    }
    ConnectedPipe pipe("identify");
    ASSERT_TRUE(pipe.IsOpen());
    const HANDLE server = pipe.Server();
    const PipeHandle client = pipe.Client();
    std::size_t sent = 0;
    ASSERT_TRUE(WritePipe(client, "\x02", 1, sent));

    SECURITY_IMPERSONATION_LEVEL level = SecurityDelegation;
    std::thread serving([server, &level] {
        char request[8];
        DWORD got = 0;
        if (!ReadFile(server, request, sizeof request, &got, nullptr)
            || !ImpersonateNamedPipeClient(server))
            return;
        HANDLE token = nullptr;
        if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
            DWORD size = 0;
            GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size);
            CloseHandle(token);
        }
        RevertToSelf();
    });
    serving.join();
    EXPECT_EQ(level, SecurityIdentification);
}

} // namespace
