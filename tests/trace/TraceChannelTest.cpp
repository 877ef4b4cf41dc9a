/*
 * Runs CTraceChannel against a real socket server in the same process, with the tick count
 * supplied by a fake clock so that the ten-second spacing of polls needs no real waiting. The
 * fixture gives each test its own pipe directory and server; a test then drives the channel
 * through Connect and the write methods and compares its state, and the messages the server
 * recorded, with the exact bytes expected. Recording happens on the server's thread, so Sync has
 * to come before the recorded messages are compared. Real time is measured only where a server
 * that does not answer or read must cost no more than one time-out.
 */
#include "trace/TraceChannel.h"

#include "tests/support/NamedRows.h"
#include "tests/trace/TestTraceServer.h"
#include "tests/trace/TraceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <memory>
#include <new>
#include <thread>

namespace {

using Message = TestTraceServer::Message;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A poll is this one byte and nothing else. The helpers below compare whole messages with it, so a
// text that merely contains the byte is not taken for a poll.
const std::string kPoll("\x02", 1);

// Generous room on top of a time-out for a loaded machine; what is checked is
// that a hung server costs one time-out, not an unbounded wait.
const milliseconds kSchedulingSlack(2000);

// Adds only the tag byte. The caller has to include the terminating NUL in the payload, because
// the channel sends it as part of the text.
std::string TextMessage(const std::string &payload)
{
    return std::string("\x04", 1) + payload;
}

// Shifts the value out lowest byte first, so the expected bytes do not depend on the byte order of
// the machine: 0x80000000 gives 09 00 00 00 80.
std::string Header(std::uint32_t value)
{
    std::string bytes("\x09", 1);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// Text of the given length without NULs, varied so that a misplaced piece shows.
std::string SampleText(std::size_t length)
{
    std::string text(length, ' ');
    // The period of 26 does not divide the piece size: 30000 % 26 is 22, so the second piece
    // starts with 'w' and swapped or repeated pieces change the text.
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// WriteFormatted takes a va_list, so this builds one from ordinary arguments. va_end has to run in
// the function that called va_start, after the channel has used the list.
void Printf(CTraceChannel &channel, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    channel.WriteFormatted(format, args);
    va_end(args);
}

// Keeps the order of what remains, so tests of written bytes can compare whole vectors without
// caring how many polls Connect sent.
std::vector<std::string> WithoutPolls(const std::vector<std::string> &messages)
{
    std::vector<std::string> rest;
    for (const std::string &message : messages)
        if (message != kPoll)
            rest.push_back(message);
    return rest;
}

int PollCount(const std::vector<std::string> &messages)
{
    return static_cast<int>(std::count(messages.begin(), messages.end(), kPoll));
}

class TraceChannelTest : public ::testing::Test
{
protected:
    // The first callback counts its calls, which shows when and how often the server name is read;
    // the second makes m_clock.now the channel's time. The name is captured by value because the
    // callback runs after this function has returned. Both callbacks hold this, so a channel must
    // not be used after its fixture.
    std::unique_ptr<CTraceChannel> MakeChannel(const std::string &server = ".")
    {
        return std::make_unique<CTraceChannel>([this, server] {
            ++m_serverNameReads;
            return server;
        }, [this] { return m_clock.Read(); });
    }

    // A channel that has connected to the server once.
    std::unique_ptr<CTraceChannel> ConnectedChannel()
    {
        auto channel = MakeChannel();
        // The server's default reply of eight zero bytes answers this poll, so the call does not
        // wait for a time-out and leaves the state at 0.
        channel->Connect();
        // EXPECT rather than ASSERT, which returns without a value and so does not compile in a
        // function that returns one.
        EXPECT_TRUE(channel->IsConnected());
        return channel;
    }

    // Everything that arrived after the first poll, on the first connection.
    std::vector<std::string> Traffic()
    {
        // Without this, messages still on their way to the server's thread could be absent from
        // the result.
        m_server->Sync();
        return WithoutPolls(m_server->MessagesOn(0));
    }

    // Declaration order matters: the directory must exist and be announced in the environment
    // before m_server listens in it, and in reverse order the server ends before the directory is
    // removed.
    ScopedPipeDirectory m_dir;
    FakeClock m_clock{1000};
    int m_serverNameReads = 0;
    std::unique_ptr<TestTraceServer> m_server = std::make_unique<TestTraceServer>(m_dir.LocalSocket());
};

// --- spacing of connect attempts -------------------------------------------

struct SpacingCase
{
    const char *name;
    std::uint32_t first;  // tick count at construction and first attempt
    std::uint32_t second; // tick count at the second attempt
    // Whether the second attempt sends a poll, which needs at least 10000 ticks since the first.
    bool pollsAgain;
};

// GoogleTest calls this to show the row in its output; without it the struct would be printed as
// raw bytes.
void PrintTo(const SpacingCase &row, std::ostream *out)
{
    *out << row.name;
}

// Elapsed time is the unsigned difference, which stays right when the counter wraps. From
// 0xFFFFF000 to 0x00001000 is 0x2000, or 8192, so too soon; from 0xFFFFFFFF to 9998 is 9999, still
// too soon, and to 9999 is 10000, which is due. The rows starting at 5 make sure that a first
// attempt at a tick count below 10000 is not mistaken for one that comes too early.
const SpacingCase kSpacingCases[] = {
    {"FiveSecondsLater", 1000, 6000, false},
    {"JustUnderTenSeconds", 1000, 10999, false},
    {"TenSecondsLater", 1000, 11000, true},
    {"SameTick", 1000, 1000, false},
    {"ClockStartsNearZero", 5, 9000, false},
    {"ClockStartsNearZeroAndTenSecondsPass", 5, 10005, true},
    {"AcrossTheWrapTooSoon", 0xFFFFF000u, 0x00001000u, false},
    {"AcrossTheWrapDue", 0xFFFFF000u, 0xFFFFF000u + 10000u, true},
    {"FirstAttemptAtTheLastTick", 0xFFFFFFFFu, 9998u, false},
    {"FirstAttemptAtTheLastTickDue", 0xFFFFFFFFu, 9999u, true},
};

class ConnectSpacingTest : public TraceChannelTest, public ::testing::WithParamInterface<SpacingCase>
{
};

TEST_P(ConnectSpacingTest, PollsAtOnceThenAtMostEveryTenSeconds)
{
    const SpacingCase &row = GetParam();
    // Set before the channel is made, so that construction and first attempt see the same tick.
    m_clock.now = row.first;
    auto channel = MakeChannel();
    m_server->SetPollReplies({PollReply(5, 50)});
    EXPECT_EQ(channel->Connect(), 5u) << "the first attempt is not delayed";

    // A different reply from the first, so the returned state tells what happened: 9 means a new
    // poll was answered, 5 that the stored state came back without one.
    m_server->SetPollReplies({PollReply(9, 90)});
    m_clock.now = row.second;
    EXPECT_EQ(channel->Connect(), row.pollsAgain ? 9u : 5u);

    m_server->Sync();
    EXPECT_EQ(PollCount(m_server->MessagesOn(0)), row.pollsAgain ? 2 : 1);
    EXPECT_EQ(m_server->ConnectionCount(), 1) << "an open pipe is polled, not opened again";
}

INSTANTIATE_TEST_SUITE_P(Rows, ConnectSpacingTest, ::testing::ValuesIn(kSpacingCases),
                         named_rows::RowName());

// Attempts at ticks 1000, 6000 and 11000. The second sends nothing; the third is 10000 after the
// last poll, though only 5000 after the refused attempt, so two polls arrive. If a refused attempt
// moved the reference time, there would be only one.
TEST_F(TraceChannelTest, AnAttemptTooSoonDoesNotPostponeTheNextOne)
{
    auto channel = MakeChannel();
    channel->Connect();
    m_clock.now += 5000;
    channel->Connect();
    m_clock.now += 5000;
    channel->Connect();
    m_server->Sync();
    EXPECT_EQ(PollCount(m_server->MessagesOn(0)), 2);
}

// --- poll replies ----------------------------------------------------------

struct ReplyCase
{
    const char *name;
    std::string reply;
    // Stays at the earlier 7 in the rows shorter than four bytes; four or more replace it.
    std::uint32_t state;
    // Falls back to 470, the value before any reply, in each row shorter than eight bytes; the
    // earlier 99 is not kept.
    std::uint32_t second;
};

void PrintTo(const ReplyCase &row, std::ostream *out)
{
    *out << row.name;
}

// Before each row the server has answered with state 7 and second value 99.
// clang-format off
const ReplyCase kReplyCases[] = {
    {"EightBytesSetBoth", PollReply(0x11223344, 0x55667788), 0x11223344, 0x55667788},
    {"FourBytesSetTheStateAndResetTheSecondValue", PollReply(0x0A0B0C0D, 0).substr(0, 4), 0x0A0B0C0D, 470},
    {"TwoBytesKeepTheStateAndResetTheSecondValue", std::string("\x01\x02", 2), 7, 470},
    {"FiveBytesSetTheStateOnly", PollReply(3, 0).substr(0, 5), 3, 470},
    {"AnEmptyReplyStillCountsAsRead", std::string(), 7, 470},
    {"ALongerReplyIsCutToEightBytes", PollReply(4, 44) + "extra", 4, 44},
};
// clang-format on

class PollReplyTest : public TraceChannelTest, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(PollReplyTest, SetsStateAndSecondValue)
{
    const ReplyCase &row = GetParam();
    auto channel = MakeChannel();
    EXPECT_EQ(channel->GetSecondServerValue(), 470u) << "before any reply";
    m_server->SetPollReplies({PollReply(7, 99)});
    ASSERT_EQ(channel->Connect(), 7u);
    ASSERT_EQ(channel->GetSecondServerValue(), 99u);

    m_server->SetPollReplies({row.reply});
    // Makes the next attempt due. Otherwise Connect would return the stored 7 and never read the
    // row's reply.
    m_clock.now += 10000;
    EXPECT_EQ(channel->Connect(), row.state);
    EXPECT_EQ(channel->GetServerState(), row.state);
    EXPECT_EQ(channel->GetSecondServerValue(), row.second);
    EXPECT_TRUE(channel->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Rows, PollReplyTest, ::testing::ValuesIn(kReplyCases),
                         named_rows::RowName());

TEST_F(TraceChannelTest, UnansweredPollCostsOneTimeOutAndKeepsThePipe)
{
    m_server->SetPollReplies({PollReply(7, 8)});
    auto channel = MakeChannel();
    ASSERT_EQ(channel->Connect(), 7u);

    // With no replies set the server still reads the poll but stays silent, so the channel's read
    // has to run into its time-out.
    m_server->SetPollReplies({});
    m_clock.now += 10000;
    // Real time, because the wait for a reply really passes while m_clock stands still.
    const auto start = steady_clock::now();
    EXPECT_EQ(channel->Connect(), 7u);
    EXPECT_LT(steady_clock::now() - start,
              milliseconds(platform::kPipeReadTimeoutMs) + kSchedulingSlack);
    EXPECT_EQ(channel->GetSecondServerValue(), 8u) << "a failed read changes nothing";
    EXPECT_TRUE(channel->IsConnected());

    // The next due poll is answered on the same connection, which shows that the pipe is still
    // usable after the time-out and not just reported as open.
    m_server->SetPollReplies({PollReply(9, 1)});
    m_clock.now += 10000;
    EXPECT_EQ(channel->Connect(), 9u);
    EXPECT_EQ(m_server->ConnectionCount(), 1);
}

TEST_F(TraceChannelTest, LateReplyIsNotTakenForTheAnswerToTheNextPoll)
{
    // Two answers to one poll: the second one waits in the pipe, as a reply
    // would that came after the wait had ended.
    m_server->SetPollReplies({PollReply(1, 0), PollReply(2, 0)});
    auto channel = MakeChannel();
    ASSERT_EQ(channel->Connect(), 1u);
    // Lets the server finish with the first poll, so that the spare reply with state 2 is waiting
    // before the next poll goes out. If the channel then took the oldest message for its answer,
    // the last check would see 2 instead of 3.
    m_server->Sync();

    m_server->SetPollReplies({PollReply(3, 0)});
    m_clock.now += 10000;
    EXPECT_EQ(channel->Connect(), 3u);
}

// --- message bytes ---------------------------------------------------------

TEST_F(TraceChannelTest, LineHeaderBytes)
{
    auto channel = ConnectedChannel();
    channel->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    channel->WriteLineHeader(0x12345678);
    // The explicit lengths are needed because the first header contains NULs: without the 5, the
    // string would end after its tag byte.
    const std::vector<std::string> expected{std::string("\x09\x00\x00\x00\x80", 5),
                                            std::string("\x09\x78\x56\x34\x12", 5)};
    EXPECT_EQ(Traffic(), expected);
}

struct TextCase
{
    const char *name;
    std::size_t length;
    // Sizes include the tag byte of each message. The text and its NUL are cut every 30000 bytes:
    // 65000 characters make 65001 bytes, cut into 30000, 30000 and 5001, which gives 30001, 30001
    // and 5002 on the socket. Exactly 30000 characters fill one piece and leave the NUL for a
    // second message of two bytes.
    std::vector<std::size_t> messageSizes;
};

void PrintTo(const TextCase &row, std::ostream *out)
{
    *out << row.name;
}

const TextCase kTextCases[] = {
    {"Empty", 0, {2}},
    {"FiveCharacters", 5, {7}},
    {"OneBelowAPiece", 29999, {30001}},
    {"ExactlyOnePieceLeavesTheNulAlone", 30000, {30001, 2}},
    {"ThreePieces", 65000, {30001, 30001, 5002}},
};

class TextPiecesTest : public TraceChannelTest, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(TextPiecesTest, TextAndItsNulGoOutInPiecesOfAtMost30000Bytes)
{
    const TextCase &row = GetParam();
    auto channel = ConnectedChannel();
    const std::string text = SampleText(row.length);
    channel->WriteText(text.c_str());

    const std::vector<std::string> messages = Traffic();
    // ASSERT, because the loop indexes messageSizes by message and would run past its end if too
    // many had arrived.
    ASSERT_EQ(messages.size(), row.messageSizes.size());
    std::string stream;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(messages[i].size(), row.messageSizes[i]);
        EXPECT_EQ(messages[i][0], '\x04');
        // The sample text has no NUL of its own, so a message ending in one can only be carrying
        // the terminator.
        const bool last = i + 1 == messages.size();
        EXPECT_EQ(messages[i].back() == '\0', last) << "only the last piece ends with the NUL";
        stream += messages[i].substr(1);
    }
    EXPECT_EQ(stream, text + '\0');
}

INSTANTIATE_TEST_SUITE_P(Rows, TextPiecesTest, ::testing::ValuesIn(kTextCases),
                         named_rows::RowName());

TEST_F(TraceChannelTest, TextEndsAtItsFirstNul)
{
    auto channel = ConnectedChannel();
    // The text is passed as a C string, so "cd" lies beyond its end; one NUL is sent and nothing
    // after it.
    channel->WriteText("ab\0cd");
    EXPECT_EQ(Traffic(), std::vector<std::string>{TextMessage(std::string("ab\0", 3))});
}

TEST_F(TraceChannelTest, DiagnosticLineGoesOutAsPollHeaderAndText)
{
    m_server->SetPollReplies({PollReply(1, 2)});
    auto channel = MakeChannel();
    EXPECT_EQ(channel->Connect(), 1u);
    channel->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    Printf(*channel, "%s=%d\n", "Node", 42);

    m_server->Sync();
    // Compared through Messages rather than Traffic, so the place of the poll and the connection
    // of each message are checked too.
    const std::vector<Message> expected{{0, kPoll}, {0, Header(0x80000000u)},
                                        {0, TextMessage(std::string("Node=42\n\0", 9))}};
    EXPECT_EQ(m_server->Messages(), expected);
    EXPECT_EQ(channel->GetPipeName(), "\\\\.\\pipe\\veltrano.VIGL4");
}

// --- formatting ------------------------------------------------------------

struct FormatCase
{
    const char *name;
    std::size_t length;
};

void PrintTo(const FormatCase &row, std::ostream *out)
{
    *out << row.name;
}

// A buffer of 4096 bytes holds 4095 characters and the NUL, so the rows from 4095 to 4097 lie on
// both sides of that edge. 8192 is the first length that with its NUL no longer fits twice that
// size, and 70000 also passes the 30000-byte piece limit twice.
const FormatCase kFormatCases[] = {
    {"Empty", 0},
    {"FillsTheFirstBufferWithItsNul", 4095},
    {"OneTooLongForTheFirstBuffer", 4096},
    {"OneMoreThanThat", 4097},
    {"NeedsTheThirdBuffer", 8192},
    {"SeveralPieces", 70000},
};

class FormattedLineTest : public TraceChannelTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(FormattedLineTest, IsSentWhole)
{
    auto channel = ConnectedChannel();
    const std::string text = SampleText(GetParam().length);
    Printf(*channel, "%s", text.c_str());

    // The tags are cut off and the pieces joined, so the check is on the text as a whole and does
    // not depend on where it was divided.
    std::string stream;
    for (const std::string &message : Traffic())
        stream += message.substr(1);
    EXPECT_EQ(stream, text + '\0');
}

INSTANTIATE_TEST_SUITE_P(Rows, FormattedLineTest, ::testing::ValuesIn(kFormatCases),
                         named_rows::RowName());

TEST_F(TraceChannelTest, LineTheLibraryCannotFormatIsDropped)
{
    auto channel = ConnectedChannel();
    // A wide character the "C" locale cannot convert: the formatting fails.
    Printf(*channel, "%ls", L"\u0100");
    // Shows both that the failed line left no message behind, not even an empty one, and that the
    // channel still works after it.
    channel->WriteText("next");
    EXPECT_EQ(Traffic(), std::vector<std::string>{TextMessage(std::string("next\0", 5))});
}

// --- without a server ------------------------------------------------------

TEST_F(TraceChannelTest, WithoutServerNothingIsSentUntilAnAttemptTenSecondsLater)
{
    // Ends the fixture's server so that the first attempt finds nobody listening.
    m_server.reset();
    auto channel = MakeChannel();
    EXPECT_EQ(channel->Connect(), 0u);
    EXPECT_FALSE(channel->IsConnected());
    channel->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    Printf(*channel, "dropped %d\n", 1);
    EXPECT_EQ(channel->GetServerState(), 0u);

    m_server = std::make_unique<TestTraceServer>(m_dir.LocalSocket());
    m_server->SetPollReplies({PollReply(6, 0)});
    // A server listens by now, but writing does not open the pipe; only Connect does, so this text
    // is lost.
    channel->WriteText("dropped as well");
    // The failed attempt at tick 1000 counts for the spacing as well: 6000 is too soon, 11000 is
    // due.
    m_clock.now += 5000;
    EXPECT_EQ(channel->Connect(), 0u) << "too soon for another attempt";
    EXPECT_FALSE(channel->IsConnected());

    m_clock.now += 5000;
    EXPECT_EQ(channel->Connect(), 6u);
    channel->WriteText("x");
    m_server->Sync();
    // Only the poll and "x" arrive: lines written while there was no pipe are dropped, not kept
    // for later.
    const std::vector<Message> expected{{0, kPoll}, {0, TextMessage(std::string("x\0", 2))}};
    EXPECT_EQ(m_server->Messages(), expected);
    EXPECT_EQ(m_server->ConnectionCount(), 1);
}

TEST_F(TraceChannelTest, ServerThatWentAwayClosesThePipeAndIsOpenedAgainLater)
{
    m_server->SetPollReplies({PollReply(5, 0)});
    auto channel = MakeChannel();
    ASSERT_EQ(channel->Connect(), 5u);
    m_server->DropConnections();

    // The write fails; it may never raise SIGPIPE, which would end this program.
    channel->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    EXPECT_FALSE(channel->IsConnected());
    EXPECT_EQ(channel->GetServerState(), 5u) << "a failed write leaves the state";
    // The failing write above closes the pipe but keeps state 5; it is this next write, finding no
    // pipe, that sets the state to 0.
    channel->WriteText("dropped");
    EXPECT_EQ(channel->GetServerState(), 0u) << "no handle: state 0";

    m_clock.now += 10000;
    EXPECT_EQ(channel->Connect(), 5u);
    // A second connection: after the failed write the channel opens the pipe again instead of
    // polling the old one.
    EXPECT_EQ(m_server->ConnectionCount(), 2);
}

TEST_F(TraceChannelTest, ServerThatStopsReadingCostsAtMostOneTimeOut)
{
    auto channel = ConnectedChannel();
    m_server->StopReading();
    const std::string text = SampleText(65000);
    // The socket's buffer takes a few texts; then one write waits out the
    // time-out, fails, and closes the pipe.
    int writes = 0;
    // The cap ends the loop if the channel never gives up, so the check after it fails instead of
    // the test running on without end.
    while (channel->IsConnected() && writes < 1000) {
        const auto start = steady_clock::now();
        channel->WriteText(text.c_str());
        // The limit is one time-out for the whole text, although it goes out as three messages.
        EXPECT_LT(steady_clock::now() - start,
                  milliseconds(platform::kPipeWriteTimeoutMs) + kSchedulingSlack);
        ++writes;
    }
    EXPECT_FALSE(channel->IsConnected());

    const auto start = steady_clock::now();
    channel->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    channel->WriteText(text.c_str());
    EXPECT_LT(steady_clock::now() - start, kSchedulingSlack) << "later lines are dropped without waiting";
}

// --- end of the channel ----------------------------------------------------

TEST_F(TraceChannelTest, AfterDestructionNothingGoesOut)
{
    // Static storage, as the program's channel has: the object's memory
    // outlives the object.
    alignas(CTraceChannel) static unsigned char storage[sizeof(CTraceChannel)];
    CTraceChannel *channel = new (storage) CTraceChannel([] { return std::string("."); },
                                                         [this] { return m_clock.Read(); });
    m_server->SetPollReplies({PollReply(5, 0)});
    ASSERT_EQ(channel->Connect(), 5u);
    // Placement new leaves the destructor call to the test; nothing else would run it.
    channel->~CTraceChannel();

    const int clockReads = m_clock.reads;
    m_clock.now += 10000;
    EXPECT_EQ(channel->Connect(), 0u);
    EXPECT_EQ(m_clock.reads, clockReads) << "returns before looking at the time";
    channel->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    channel->WriteText("late");
    Printf(*channel, "late %d\n", 2);

    m_server->Sync();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(m_server->Messages(), (std::vector<Message>{{0, kPoll}}));
    EXPECT_EQ(m_server->ConnectionCount(), 1);
    EXPECT_EQ(m_server->ClosedConnectionCount(), 1) << "destruction closes the pipe";
}

// --- server name -----------------------------------------------------------

TEST_F(TraceChannelTest, ServerNameIsReadOnceAtTheFirstAttempt)
{
    auto channel = MakeChannel("remote");
    // Making the channel does not read the name yet; the first Connect does.
    EXPECT_EQ(m_serverNameReads, 0);
    // A server name other than "." becomes a suffix after "@" on the socket's file name, in the
    // same directory as the local socket.
    TestTraceServer remote(m_dir.Path() + "/veltrano.VIGL4@remote");
    remote.SetPollReplies({PollReply(3, 0)});
    EXPECT_EQ(channel->Connect(), 3u);
    m_clock.now += 10000;
    channel->Connect();
    EXPECT_EQ(m_serverNameReads, 1);
    EXPECT_EQ(channel->GetPipeName(), "\\\\remote\\pipe\\veltrano.VIGL4");
}

struct HostileNameCase
{
    const char *name;
    std::string server;
};

void PrintTo(const HostileNameCase &row, std::ostream *out)
{
    *out << row.name;
}

// Names with path separators, an empty one, and one of 300 characters, which is also longer than
// the 108-byte path field of a Linux socket address.
const HostileNameCase kHostileNames[] = {
    {"ParentDirectories", "../../.."},
    {"Slashes", "a/b/c"},
    {"AbsolutePath", "/tmp"},
    {"PathToTheLocalSocket", "./veltrano.VIGL4"},
    {"Empty", ""},
    {"LongerThanAPipeName", std::string(300, 'h')},
};

class HostileServerNameTest : public TraceChannelTest, public ::testing::WithParamInterface<HostileNameCase>
{
};

TEST_P(HostileServerNameTest, NeverReachesASocketOutsideItsOwnName)
{
    // Only the local server listens; none of these names may reach it.
    auto channel = MakeChannel(GetParam().server);
    EXPECT_EQ(channel->Connect(), 0u);
    EXPECT_FALSE(channel->IsConnected());
    // Connections are accepted in order, so once Sync has seen its own probe, an earlier
    // connection from the channel would have been counted. The probe itself is left out of the
    // count.
    m_server->Sync();
    EXPECT_EQ(m_server->ConnectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileServerNameTest, ::testing::ValuesIn(kHostileNames),
                         named_rows::RowName());

// --- threads ---------------------------------------------------------------

TEST_F(TraceChannelTest, PiecesOfTextsFromTwoThreadsDoNotInterleave)
{
    auto channel = ConnectedChannel();
    const std::string a(65000, 'a');
    const std::string b(65000, 'b');
    const int rounds = 20;
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i)
            channel->WriteText(b.c_str());
    });
    for (int i = 0; i < rounds; ++i)
        channel->WriteText(a.c_str());
    // Joined before the messages are fetched, so that all 40 texts have been written by then.
    other.join();

    const std::vector<std::string> messages = Traffic();
    // Each text of 65000 characters is three messages, so two threads with 20 rounds give 120.
    ASSERT_EQ(messages.size(), 3u * 2 * rounds);
    // If a text goes out as a unit, each group of three messages holds a single letter. Byte 1,
    // right after the tag, names it; a byte in the group other than that letter, the tag or the
    // NUL means that the texts were mixed.
    for (std::size_t i = 0; i < messages.size(); i += 3) {
        const char letter = messages[i][1];
        for (std::size_t j = i; j < i + 3; ++j)
            EXPECT_EQ(messages[j].find_first_not_of(std::string("\x04") + letter + '\0'), std::string::npos)
                << "message " << j << " mixes texts";
    }
}

} // namespace
