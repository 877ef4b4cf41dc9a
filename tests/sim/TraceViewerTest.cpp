#include "sim/trace/TraceClientDecoder.h"
#include "tests/support/NamedRows.h"
#include "trace/TraceChannel.h"

#include "tests/trace/TraceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; no standard header has to do it.
extern char **environ;

namespace {

// Builds a text message: the type byte 0x04, then the bytes as given. No end mark is added, so a
// row appends kEnd itself where the text is complete.
std::string Text(const std::string &bytes)
{
    return "\x04" + bytes;
}

// The explicit lengths matter here and in kEnd: built from the bare literal, a string would stop
// at the first zero byte, leaving one byte of this header and nothing of the end mark.
const std::string kHeader("\x09\x00\x00\x00\x80", 5);
const std::string kEnd("\0", 1);

// --- the decoder -----------------------------------------------------------

struct JoinCase
{
    // Becomes the printed form of the row through PrintTo.
    const char *name;
    // Handed to one decoder in this order, each as a separate message.
    std::vector<std::string> messages;
    std::vector<std::string> lines; // including what Finish gives
};

// GoogleTest finds this overload by argument type and prints the row's name instead of a dump of
// its bytes.
void PrintTo(const JoinCase &row, std::ostream *out)
{
    *out << row.name;
}

// clang-format off
const JoinCase kJoinCases[] = {
    {"OneTextOneLine", {Text("hello\n" + kEnd)}, {"hello"}},
    {"PiecesOfOneTextJoin", {Text("hel"), Text("lo\n" + kEnd)}, {"hello"}},
    {"NulAloneEndsTheText", {Text("abc\n"), Text(kEnd)}, {"abc"}},
    {"TwoLinesInOneText", {Text("a\nb\n" + kEnd)}, {"a", "b"}},
    {"LineAcrossTwoTexts", {Text("a " + kEnd), Text("b\n" + kEnd)}, {"a b"}},
    {"HeaderEndsAnOpenLine",
     {Text("partial" + kEnd), kHeader, Text("next\n" + kEnd)},
     {"partial", "next"}},
    {"HeaderEndsATextCutShort", {Text("cut"), kHeader}, {"cut"}},
    {"EmptyLineIsKept", {Text("\n" + kEnd)}, {""}},
    {"EndOfConnectionEndsAnOpenLine", {kHeader, Text("no line feed" + kEnd)}, {"no line feed"}},
    {"HeadersAloneGiveNoLines", {kHeader, kHeader}, {}},
};
// clang-format on

class DecoderJoinTest : public ::testing::TestWithParam<JoinCase>
{
};

// Collects the lines from each Handle call and then those from Finish into one list. A row
// therefore fixes the content and order of the lines, but not which call delivers them: for "hel"
// followed by "lo\n" and the end mark, only the single result "hello" counts.
TEST_P(DecoderJoinTest, JoinsPiecesIntoLines)
{
    TraceClientDecoder decoder{PollAnswer{}};
    std::vector<std::string> lines;
    for (const std::string &message : GetParam().messages) {
        TraceClientDecoder::Outcome outcome = decoder.Handle(message, false);
        // Splitting a text or cutting it short with a header is normal traffic, so no row may
        // produce a note.
        EXPECT_EQ(outcome.note, "");
        lines.insert(lines.end(), outcome.lines.begin(), outcome.lines.end());
    }
    // A line still open after the last message comes out only here, as in
    // EndOfConnectionEndsAnOpenLine.
    for (const std::string &line : decoder.Finish())
        lines.push_back(line);
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Rows, DecoderJoinTest, ::testing::ValuesIn(kJoinCases),
                         named_rows::RowName());

TEST(TraceClientDecoderTest, AnswersPollsWithTheConfiguredBytes)
{
    // Both numbers of the PollAnswer below with the lowest byte first: 42 is 2A 00 00 00 and
    // 0xFFFFFFFE is FE FF FF FF. A shorter answer is a prefix of this: 4 bytes hold just the first
    // number, 2 bytes its lower half, and 0 bytes give an empty reply.
    const std::string full("\x2A\x00\x00\x00\xFE\xFF\xFF\xFF", 8);
    for (int bytes : {8, 4, 2, 0}) {
        TraceClientDecoder decoder{PollAnswer{42, 0xFFFFFFFEu, bytes}};
        EXPECT_EQ(decoder.Handle("\x02", false).reply, full.substr(0, bytes)) << bytes << " bytes";
    }
}

// Sends all the odd messages to the same decoder, so each one also shows that the decoder carries
// on after the one before.
TEST(TraceClientDecoderTest, NotesMessagesThatAreNotAsTheyShouldBe)
{
    TraceClientDecoder decoder{PollAnswer{}};
    EXPECT_EQ(decoder.Handle("", false).note, "empty message ignored");
    EXPECT_EQ(decoder.Handle("\x07xy", false).note, "unknown message type 0x07 (3 bytes) ignored");
    // The flag marks a message as too long. The text itself is well formed, yet it must be
    // dropped, which the Finish check below confirms: a kept "abc" would come out there as a line.
    EXPECT_EQ(decoder.Handle(Text("abc"), true).note, "message of type 0x04 too long, ignored");
    // The header used elsewhere in these tests has 5 bytes; this one stops after 2.
    EXPECT_EQ(decoder.Handle("\x09\x01", false).note, "line header of 2 bytes");
    EXPECT_EQ(decoder.Finish(), std::vector<std::string>{}) << "nothing of them became text";
}

// Feeds text with neither line feed nor end mark and never calls Finish, so whatever is counted
// was released by Handle itself.
TEST(TraceClientDecoderTest, TextWithoutEndIsShownInPartsInsteadOfHeldWithoutLimit)
{
    TraceClientDecoder decoder{PollAnswer{}};
    const std::string piece(30000, 'p');
    std::size_t shown = 0;
    std::string note;
    // The condition looks at what was sent before this round, so the last piece takes the total
    // past kMaxPending whatever its value is.
    for (std::size_t sent = 0; sent <= TraceClientDecoder::kMaxPending; sent += piece.size()) {
        TraceClientDecoder::Outcome outcome = decoder.Handle(Text(piece), false);
        for (const std::string &line : outcome.lines)
            shown += line.size();
        // Keeps the latest note that is not empty, since a later message without one would
        // otherwise wipe it out.
        if (!outcome.note.empty())
            note = outcome.note;
    }
    // Showing a little is not enough: the parts together must exceed the limit, so the held text
    // has to be given out and not thrown away.
    EXPECT_GT(shown, TraceClientDecoder::kMaxPending);
    EXPECT_EQ(note, "text without end, shown in parts");
}

struct PrintableCase
{
    const char *name;
    std::string line;
    std::string printed;
};

void PrintTo(const PrintableCase &row, std::ostream *out)
{
    *out << row.name;
}

const PrintableCase kPrintableCases[] = {
    {"PlainText", "Node=42", "Node=42"},
    {"TabShown", "a\tb", "a\\x09b"},
    {"C1ControlInUtf8Shown",
     "a\xC2\x9B"
     "31m",
     "a\\xC2\\x9B31m"},
    {"LoneC1ByteShown",
     "a\x9B"
     "31m",
     "a\\x9B31m"},
    {"EscapeSequenceDefused", "a\x1b[31mred", "a\\x1B[31mred"},
    {"TrailingCarriageReturnDropped", "line\r", "line"},
    {"InnerCarriageReturnShown", "a\rb", "a\\x0Db"},
    {"Delete", "\x7f", "\\x7F"},
    {"EightBitTextStays", "Alarm \xC3\xA4", "Alarm \xC3\xA4"},
};

class PrintableLineTest : public ::testing::TestWithParam<PrintableCase>
{
};

TEST_P(PrintableLineTest, IsSafeForATerminal)
{
    EXPECT_EQ(PrintableLine(GetParam().line), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(Rows, PrintableLineTest, ::testing::ValuesIn(kPrintableCases),
                         named_rows::RowName());

// --- the program -----------------------------------------------------------

// quorvel-trace run as a child, its standard output and error read through pipes.
class ViewerProcess
{
public:
    // Starts the child at once and throws if a pipe or the start fails. It does not wait until the
    // child is ready; a test does that by reading the first error line.
    explicit ViewerProcess(const std::vector<std::string> &arguments)
    {
        // Index 0 is the read end, 1 the write end. O_CLOEXEC keeps all four out of the new
        // program, and out of any other viewer started later; the dup2 actions make copies on
        // descriptors 1 and 2 which do not carry the flag.
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all{QUORVEL_TRACE_VIEWER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of "all", which must therefore stay unchanged until
        // the child has been started. The list has to end with a null pointer.
        std::vector<char *> argv;
        for (std::string &argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The path is used as it stands, without a search through PATH, and the child gets this
        // process's environment as it is at this moment.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start quorvel-trace");
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copies of the write ends. While one is open, a read never
        // reports the end of the output, and ReadAll would wait for ever.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }

    ~ViewerProcess()
    {
        // A positive number means that nobody has waited for the child yet. Without this check
        // kill would get -1, which addresses every process that this one may signal.
        if (m_pid > 0)
            Stop();
        close(m_out);
        close(m_err);
    }

    // The next line of standard output; empty after 10 s without one, which
    // only a broken viewer takes.
    std::string ReadLine() { return ReadLineFrom(m_out, m_outBuffer); }
    std::string ReadErrorLine() { return ReadLineFrom(m_err, m_errBuffer); }

    // Everything on standard output until the viewer closes it.
    std::string ReadAll()
    {
        // Starts with what ReadLine had already taken from the pipe beyond its last line. The
        // reads have no time limit, so the viewer should have been stopped or be about to end.
        std::string all = m_outBuffer;
        char chunk[4096];
        ssize_t count;
        while ((count = read(m_out, chunk, sizeof chunk)) > 0)
            all.append(chunk, static_cast<std::size_t>(count));
        return all;
    }

    // Asks the viewer to end and waits for it. Call it only while the child has not been waited
    // for, as Wait gives up the process number.
    int Stop()
    {
        kill(m_pid, SIGTERM);
        return Wait();
    }

    // Returns the exit code, or 128 plus the signal number if a signal ended the child: SIGTERM,
    // 15 on Linux, gives 143. A result of 0 from Stop thus shows that the viewer handled the
    // signal and left by itself.
    int Wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // Takes one line from the buffer, reading more only when it holds no line feed. With "ab\ncd"
    // buffered it returns "ab" and keeps "cd" for the next call. An empty result can mean an empty
    // line, a timeout, an error or closed output; an unfinished line stays in the buffer.
    static std::string ReadLineFrom(int fd, std::string &buffer)
    {
        // Set once for the whole call, so output that trickles in without a line feed cannot
        // extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{fd, POLLIN, 0};
            // Time that has run out must be caught before poll, which takes a negative timeout as
            // waiting without limit.
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                return std::string();
            char chunk[4096];
            const ssize_t count = read(fd, chunk, sizeof chunk);
            if (count <= 0)
                return std::string();
            buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outBuffer;
    std::string m_errBuffer;
};

// WriteFormatted takes a va_list, so this wrapper turns ordinary arguments into one.
void Printf(CTraceChannel &channel, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    channel.WriteFormatted(format, args);
    va_end(args);
}

class TraceViewerProgramTest : public ::testing::Test
{
protected:
    // The second function reads the fixture's clock through "this", so the channel must not
    // outlive the fixture.
    std::unique_ptr<CTraceChannel> MakeChannel()
    {
        return std::make_unique<CTraceChannel>([] { return std::string("."); },
                                               [this] { return m_clock.Read(); });
    }

    // The bracketed number is this test's own process id, because the channel that sends the text
    // lives here. The text is inserted as a regular expression, so callers must escape characters
    // such as "|".
    std::string LinePattern(const std::string &text) const
    {
        return R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[)" + std::to_string(getpid()) + R"(\] )"
            + text;
    }

    ScopedPipeDirectory m_dir;
    FakeClock m_clock{1000};
};

TEST_F(TraceViewerProgramTest, PrintsEachLineWithTimeStampAndSenderProcess)
{
    ViewerProcess viewer({"--state", "42", "--value", "7"});
    // Reading this line also synchronises: the channel connects only once the viewer says that it
    // listens.
    EXPECT_NE(viewer.ReadErrorLine().find("listening on " + m_dir.LocalSocket()),
              std::string::npos);

    auto channel = MakeChannel();
    EXPECT_EQ(channel->Connect(), 42u);
    EXPECT_EQ(channel->GetSecondServerValue(), 7u);
    channel->WriteLineHeader(CTraceChannel::kLineHeaderValue);
    Printf(*channel, "ForwardFixMessage: %s|%s\n", "NODE1", "TAG1");
    // Two separate writes, expected back as a single line with one time stamp.
    Printf(*channel, "first half, ");
    Printf(*channel, "second half\n");
    const std::string longLine(65000, 'L');
    channel->WriteText((longLine + "\n").c_str());

    EXPECT_TRUE(std::regex_match(viewer.ReadLine(),
                                 std::regex(LinePattern("ForwardFixMessage: NODE1\\|TAG1"))));
    EXPECT_TRUE(
        std::regex_match(viewer.ReadLine(), std::regex(LinePattern("first half, second half"))));
    const std::string joined = viewer.ReadLine();
    // Compares the tail only: the 65000 characters plus the two of "] " before them, so the time
    // stamp may vary while a lost or split piece would show.
    EXPECT_EQ(joined.substr(joined.size() - longLine.size() - 2), "] " + longLine);

    channel.reset();
    EXPECT_EQ(viewer.Stop(), 0);
    // Stop has waited for the viewer, so its output is complete, and anything printed beyond the
    // three lines would turn up here.
    EXPECT_EQ(viewer.ReadAll(), "");
    EXPECT_FALSE(std::filesystem::exists(m_dir.LocalSocket()))
        << "the socket is removed at the end";
}

// Covers options written both with "=" and as two arguments, and a negative state: -1 arrives as
// 0xFFFFFFFF.
TEST_F(TraceViewerProgramTest, ShortRepliesAndNamedServers)
{
    ViewerProcess viewer({"--server", "../elsewhere", "--reply-bytes=4", "--state=-1"});
    // The slash of the server name appears as %2F, so the name stays one file name within the
    // directory.
    const std::string expected = m_dir.Path() + "/veltrano.VIGL4@..%2Felsewhere";
    EXPECT_NE(viewer.ReadErrorLine().find("listening on " + expected), std::string::npos);

    CTraceChannel channel([] { return std::string("../elsewhere"); },
                          [this] { return m_clock.Read(); });
    EXPECT_EQ(channel.Connect(), 0xFFFFFFFFu);
    // Four reply bytes carry the state alone, so 470 is what the channel reports when no second
    // value has come.
    EXPECT_EQ(channel.GetSecondServerValue(), 470u);
}

TEST_F(TraceViewerProgramTest, ReplacesTheSocketOfAServerThatIsGone)
{
    const int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_dir.LocalSocket().c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // Closing does not delete the file that bind created, so the path now exists with nobody
    // behind it.
    close(stale);

    ViewerProcess viewer({});
    EXPECT_NE(viewer.ReadErrorLine().find("listening on"), std::string::npos);
    auto channel = MakeChannel();
    // Without --state the viewer answers with 1.
    EXPECT_EQ(channel->Connect(), 1u);
}

struct RefusalCase
{
    const char *name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string firstErrorLine;
};

void PrintTo(const RefusalCase &row, std::ostream *out)
{
    *out << row.name;
}

// clang-format off
const RefusalCase kRefusalCases[] = {
    {"UnknownOption", {"--verbose"}, 2, "quorvel-trace: unknown option \"--verbose\""},
    {"MissingValue", {"--state"}, 2, "quorvel-trace: --state needs a value"},
    {"NotANumber", {"--value", "12x"}, 2, "quorvel-trace: invalid number for --value: \"12x\""},
    {"NumberTooLarge",
     {"--state", "0x100000000"},
     2,
     "quorvel-trace: invalid number for --state: \"0x100000000\""},
    {"OddReplyLength",
     {"--reply-bytes", "3"},
     2,
     "quorvel-trace: --reply-bytes must be 8, 4, 2 or 0"},
    {"EmptyServerName", {"--server", ""}, 2, "quorvel-trace: invalid server name \"\""},
};
// clang-format on

class TraceViewerRefusalTest : public TraceViewerProgramTest,
                               public ::testing::WithParamInterface<RefusalCase>
{
};

// Reads the message, a blank line and the usage line in that order. ReadErrorLine returns an empty
// string on a timeout too, so the usage line after it is what confirms the blank one.
TEST_P(TraceViewerRefusalTest, EndsWithUsage)
{
    ViewerProcess viewer(GetParam().arguments);
    EXPECT_EQ(viewer.ReadErrorLine(), GetParam().firstErrorLine);
    EXPECT_EQ(viewer.ReadErrorLine(), "");
    EXPECT_EQ(viewer.ReadErrorLine(), "Usage: quorvel-trace [OPTION]...");
    EXPECT_EQ(viewer.Wait(), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(Rows, TraceViewerRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         named_rows::RowName());

// Help that was asked for goes to standard output with exit code 0, whereas the refusals above use
// standard error and 2.
TEST_F(TraceViewerProgramTest, HelpGoesToStandardOutput)
{
    ViewerProcess viewer({"--help"});
    EXPECT_EQ(viewer.ReadLine(), "Usage: quorvel-trace [OPTION]...");
    EXPECT_EQ(viewer.Wait(), 0);
}

TEST_F(TraceViewerProgramTest, LeavesAFileThatIsNoSocketAlone)
{
    // The temporary stream is destroyed at the end of this statement, so the text is in the file
    // before the viewer starts.
    std::ofstream(m_dir.LocalSocket()) << "keep me";
    ViewerProcess viewer({});
    EXPECT_EQ(viewer.ReadErrorLine(),
              "quorvel-trace: " + m_dir.LocalSocket() + " exists and is not a socket");
    EXPECT_EQ(viewer.Wait(), 1);
    std::ifstream kept(m_dir.LocalSocket());
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "keep me");
}

TEST_F(TraceViewerProgramTest, RefusesToStartBesideARunningServer)
{
    ViewerProcess first({});
    // The second viewer may start only when the first one listens; otherwise either could win the
    // socket.
    ASSERT_NE(first.ReadErrorLine().find("listening on"), std::string::npos);
    ViewerProcess second({});
    EXPECT_EQ(second.ReadErrorLine(),
              "quorvel-trace: another trace server listens on " + m_dir.LocalSocket());
    EXPECT_EQ(second.Wait(), 1);
    // Checked after the second viewer has ended, to show that it did not remove the socket of the
    // first on its way out.
    EXPECT_TRUE(std::filesystem::exists(m_dir.LocalSocket()));
}

} // namespace
