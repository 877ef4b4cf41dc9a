// quorvel-trace.exe as a real process, the program's own trace channel as its
// client: the lines it prints, its answers to polls, several clients at once,
// messages that are not as they should be, and its command line.
#include "platform/PipeTransport.h"
#include "tests/support/NamedRows.h"
#include "tests/windows/support/WindowsChild.h"
#include "trace/TraceChannel.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdarg>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>

using namespace std::chrono_literals;

namespace {

// The name the channel builds from the server "." and its fixed suffix, and the one the viewer
// listens on when no --pipe is given.
const char kPipe[] = "\\\\.\\pipe\\veltrano.VIGL4";

// Splits output into lines without their CR LF. Blank lines are kept, since the usage test checks
// for one, but a final line feed adds no empty line at the end.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// WriteFormatted takes a va_list; this turns an ordinary argument list into one, as a caller in
// the program would.
void Printf(CTraceChannel &channel, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    channel.WriteFormatted(format, args);
    va_end(args);
}

// Gives each test a viewer process of its own and the log that collects its output. Tests act as
// the client through a channel or a raw pipe, then poll the log for what the viewer printed.
class TraceViewerPipeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        m_log = std::string(temp) + "quorvel-trace-test-" + std::to_string(GetCurrentProcessId()) + ".log";
        // The viewer appends to the log, and StartViewer takes "listening on" in it as the sign of
        // readiness. Text from an earlier run would end that wait too soon.
        DeleteFileA(m_log.c_str());
    }
    void TearDown() override
    {
        // The viewer is ended first, so that it no longer has the log open when the file is
        // deleted.
        m_viewer.Kill();
        DeleteFileA(m_log.c_str());
    }

    // Starts the viewer and waits until it listens.
    void StartViewer(const std::vector<std::string> &arguments)
    {
        ASSERT_TRUE(m_viewer.Start(WindowsPath(QUORVEL_TRACE_VIEWER), arguments, m_log));
        ASSERT_TRUE(WaitUntil([&] { return Log().find("listening on") != std::string::npos; }, 20s)) << Log();
    }

    std::unique_ptr<CTraceChannel> MakeChannel()
    {
        // The clock is m_tick, which moves only when a test moves it, so the test decides when
        // Connect polls again. The channel refers to this fixture and must not outlive it.
        return std::make_unique<CTraceChannel>([] { return std::string("."); }, [this] { return m_tick; });
    }

    std::string Log() const { return ReadWholeFile(m_log); }

    // Waits for a line of the log that matches the whole pattern.
    bool WaitForLine(const std::string &pattern)
    {
        const std::regex wanted(pattern);
        return WaitUntil([&] {
            // The log is read anew on each try, because the viewer prints in its own time, after
            // the client's write has returned.
            for (const std::string &line : Lines(Log())) {
                if (std::regex_match(line, wanted))
                    return true;
            }
            return false;
        }, 10s);
    }

    static std::string OwnLine(const std::string &text)
    {
        // Builds a pattern of date, time with milliseconds and the process id in brackets. The id
        // is the test's own, since the test is the pipe client. The text is part of the pattern
        // too, so callers must escape characters such as | and parentheses.
        return R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[)" + std::to_string(GetCurrentProcessId()) + R"(\] )"
               + text;
    }

    std::uint32_t m_tick = 100000;
    std::string m_log;
    WindowsChild m_viewer;
};

TEST_F(TraceViewerPipeTest, PrintsEachLineWithTimeStampAndSenderProcess)
{
    StartViewer({"--state", "42", "--value", "7"});
    EXPECT_NE(Log().find(std::string("quorvel-trace: listening on ") + kPipe
                         + " (poll reply: state 42, value 7, 8 bytes)"),
              std::string::npos)
        << Log();

    auto channel = MakeChannel();
    EXPECT_EQ(channel->Connect(), 42u);
    EXPECT_EQ(channel->GetSecondServerValue(), 7u);
    channel->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    Printf(*channel, "ForwardFixMessage: %s|%s\n", "NODE1", "TAG1");
    Printf(*channel, "first half, ");
    Printf(*channel, "second half\n");
    Printf(*channel, "bell\a and tab\tshown\r\n");
    const std::string longLine(65000, 'L');
    channel->WriteText((longLine + "\n").c_str());

    EXPECT_TRUE(WaitForLine(OwnLine("ForwardFixMessage: NODE1\\|TAG1"))) << Log();
    EXPECT_TRUE(WaitForLine(OwnLine("first half, second half"))) << Log();
    EXPECT_TRUE(WaitForLine(OwnLine("bell\\\\x07 and tab\\\\x09shown"))) << Log();
    // Too long for a regular expression: the text after the process id, to
    // the end of the line (standard output is a text stream: CR LF).
    EXPECT_TRUE(WaitUntil([&] { return Log().find("] " + longLine + "\r\n") != std::string::npos; }, 10s));
    EXPECT_TRUE(WaitForLine(OwnLine("connected"))) << Log();

    channel.reset();
    EXPECT_TRUE(WaitForLine(OwnLine("disconnected"))) << Log();
}

TEST_F(TraceViewerPipeTest, ServesSeveralClientsAtOnceEachWithItsOwnLine)
{
    StartViewer({});
    auto first = MakeChannel();
    auto second = MakeChannel();
    // With no options the viewer answers polls with state 1.
    ASSERT_EQ(first->Connect(), 1u);
    ASSERT_EQ(second->Connect(), 1u);

    first->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    // This line is left open while the other client writes a whole one. If the viewer shared one
    // line buffer among its clients, the two texts would run together.
    Printf(*first, "first client, ");
    second->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    Printf(*second, "second client whole\n");
    Printf(*first, "still its line\n");
    EXPECT_TRUE(WaitForLine(OwnLine("second client whole"))) << Log();
    EXPECT_TRUE(WaitForLine(OwnLine("first client, still its line"))) << Log();

    // A client that leaves in the middle of a line has that line printed.
    Printf(*second, "left without a line feed");
    // The pipe closes with text still pending, so the end of the connection has to complete the
    // line.
    second.reset();
    EXPECT_TRUE(WaitForLine(OwnLine("left without a line feed"))) << Log();
    // The other one is still served, and polls are still answered.
    m_tick += CTraceChannel::kConnectInterval;
    // The clock has moved by a full interval, so this sends a real poll; any earlier, Connect
    // would just return the stored state.
    EXPECT_EQ(first->Connect(), 1u);
    Printf(*first, "after the other left\n");
    EXPECT_TRUE(WaitForLine(OwnLine("after the other left"))) << Log();
}

// One length of poll reply: bytes is the option's text, state and second are what the channel must
// report afterwards.
struct ReplyCase
{
    const char *name;
    const char *bytes;
    std::uint32_t state;
    std::uint32_t second;
};

void PrintTo(const ReplyCase &row, std::ostream *out)
{
    *out << row.name;
}

// Adds the parameter to the pipe fixture, so these tests can use its viewer, log and channel
// helpers.
class TraceViewerReplyTest : public TraceViewerPipeTest, public ::testing::WithParamInterface<ReplyCase>
{
};

// The channel keeps the state of the last full reply and falls back to 470
// for the second value when the reply is short; without a reply the read
// runs out after its bounded wait.
TEST_P(TraceViewerReplyTest, AnswersPollsAsConfigured)
{
    // Covers both ways to give a value, after "=" and as the next argument. The -1 must arrive as
    // 0xFFFFFFFF and 0x10 as 16.
    StartViewer({"--state=-1", "--value", "0x10", "--reply-bytes", GetParam().bytes});
    auto channel = MakeChannel();
    EXPECT_EQ(channel->Connect(), GetParam().state);
    EXPECT_EQ(channel->GetSecondServerValue(), GetParam().second);
    // A short or absent reply is no reason to drop the connection.
    EXPECT_TRUE(channel->IsConnected());
}

// Four bytes hold just the state, so the second value is 470. Two bytes are too few even for the
// state, which keeps its initial 0, as it does when no reply comes.
const ReplyCase kReplyCases[] = {
    {"EightBytes", "8", 0xFFFFFFFFu, 16},
    {"FourBytes", "4", 0xFFFFFFFFu, 470},
    {"TwoBytes", "2", 0, 470},
    {"NoReply", "0", 0, 470},
};

INSTANTIATE_TEST_SUITE_P(Rows, TraceViewerReplyTest, ::testing::ValuesIn(kReplyCases),
                         named_rows::RowName());

TEST_F(TraceViewerPipeTest, NotesMessagesThatAreNotAsTheyShouldBeAndGoesOn)
{
    // A separate pipe and raw writes are used here, because the channel itself would not send such
    // messages.
    const std::string pipe = "\\\\.\\pipe\\quorvel-trace-test-" + std::to_string(GetCurrentProcessId());
    StartViewer({"--pipe", pipe});
    const platform::PipeHandle client = platform::OpenPipe(pipe);
    ASSERT_NE(client, platform::kNoPipe);
    std::size_t written = 0;
    // Type byte, 70000 characters and NUL make 70002 bytes in one message, more than the viewer
    // accepts.
    const std::string tooLong = '\x04' + std::string(70000, 'x') + '\0';
    ASSERT_TRUE(platform::WritePipe(client, tooLong.data(), tooLong.size(), written));
    ASSERT_TRUE(platform::WritePipe(client, "\x07zz", 3, written));
    // The literal is split because f is a hex digit: "\x04fine" would read \x04f as one character.
    // The length 7 is the type byte, five characters and the NUL.
    const std::string line("\x04" "fine\n", 7);
    ASSERT_TRUE(platform::WritePipe(client, line.data(), line.size(), written));

    EXPECT_TRUE(WaitForLine(OwnLine("message of type 0x04 too long, ignored"))) << Log();
    EXPECT_TRUE(WaitForLine(OwnLine("unknown message type 0x07 \\(3 bytes\\) ignored"))) << Log();
    // The good message came last on the same connection, so its line proves that the two before it
    // did not end the service.
    EXPECT_TRUE(WaitForLine(OwnLine("fine"))) << Log();
    platform::ClosePipe(client);
}

TEST_F(TraceViewerPipeTest, RefusesToStartBesideARunningViewer)
{
    StartViewer({});
    std::string output;
    // A pipe name already in use ends the viewer with 1, while errors in the command line end it
    // with 2.
    EXPECT_EQ(RunToEnd(WindowsPath(QUORVEL_TRACE_VIEWER), {}, &output), 1);
    EXPECT_EQ(Lines(output).at(0), std::string("quorvel-trace: another trace server listens on ") + kPipe);
    // The first one still serves.
    auto channel = MakeChannel();
    EXPECT_EQ(channel->Connect(), 1u);
}

// A command line the viewer must refuse, with the first line it prints. Among the rows,
// 0x100000000 is one more than 32 bits can hold, and "12x" has a valid start but an invalid end.
struct RefusalCase
{
    const char *name;
    std::vector<std::string> arguments;
    std::string firstLine;
};

void PrintTo(const RefusalCase &row, std::ostream *out)
{
    *out << row.name;
}

// No viewer needs to be running beforehand: each case starts one that ends by itself.
class TraceViewerRefusalTest : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(TraceViewerRefusalTest, EndsWithUsage)
{
    std::string output;
    EXPECT_EQ(RunToEnd(WindowsPath(QUORVEL_TRACE_VIEWER), GetParam().arguments, &output), 2);
    const std::vector<std::string> lines = Lines(output);
    // Stops the test here if the output is shorter, since the checks below index three lines.
    ASSERT_GE(lines.size(), 3u) << output;
    EXPECT_EQ(lines[0], GetParam().firstLine);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Usage: quorvel-trace [OPTION]...");
}

// clang-format off
const RefusalCase kRefusalCases[] = {
    {"UnknownOption", {"--verbose"}, "quorvel-trace: unknown option \"--verbose\""},
    {"MissingValue", {"--state"}, "quorvel-trace: --state needs a value"},
    {"NotANumber", {"--value", "12x"}, "quorvel-trace: invalid number for --value: \"12x\""},
    {"NumberTooLarge", {"--state", "0x100000000"}, "quorvel-trace: invalid number for --state: \"0x100000000\""},
    {"OddReplyLength", {"--reply-bytes", "3"}, "quorvel-trace: --reply-bytes must be 8, 4, 2 or 0"},
    {"OtherMachine", {"--server", "elsewhere"},
     "quorvel-trace: invalid server name \"elsewhere\": a pipe server listens on this machine only (\".\")"},
    {"NotAPipe", {"--pipe", "C:\\trace.log"}, "quorvel-trace: invalid pipe name \"C:\\trace.log\""},
    {"PipeOfAnotherMachine", {"--pipe", "\\\\host\\pipe\\x"}, "quorvel-trace: invalid pipe name \"\\\\host\\pipe\\x\""},
    {"EmptyPipe", {"--pipe", ""}, "quorvel-trace: --pipe needs a name"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, TraceViewerRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         named_rows::RowName());

TEST(TraceViewerHelpTest, GoesToStandardOutputAndEndsWithZero)
{
    std::string output;
    EXPECT_EQ(RunToEnd(WindowsPath(QUORVEL_TRACE_VIEWER), {"--help"}, &output), 0);
    // Here the usage comes first; after a refusal it follows the message and a blank line.
    EXPECT_EQ(Lines(output).at(0), "Usage: quorvel-trace [OPTION]...");
}

} // namespace
