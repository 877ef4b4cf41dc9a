/*
 * Checks how a Windows-style pipe name becomes a socket path, and how opening, reading and writing
 * behave on that socket. The name and directory rules run as tables of rows; the rest runs against
 * a plain listening socket or a TestTraceServer in a scoped directory. Where the server's progress
 * matters, a test calls Sync first, since the server works on its own thread.
 */
#include "platform/PipeTransport.h"

#include "tests/support/NamedRows.h"
#include "tests/trace/TestTraceServer.h"
#include "tests/trace/TraceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::ClosePipe;
using platform::DiscardPipeInput;
using platform::GetPipeDirectory;
using platform::GetPipeSocketPath;
using platform::kNoPipe;
using platform::OpenPipe;
using platform::PipeHandle;
using platform::PipeRead;
using platform::ReadPipe;
using platform::WritePipe;

namespace {

// --- where a pipe name leads -----------------------------------------------

struct PathCase
{
    const char *name;
    std::string pipeName;
    std::string fileName; // empty: the name is refused
};

void PrintTo(const PathCase &row, std::ostream *out)
{
    *out << row.name;
}

// The backslashes are doubled for C++, so the first name reads \\.\pipe\veltrano.VIGL4. The server
// "." adds nothing to the file name; another server follows an @, percent-encoded so that it stays
// one path component: "../../etc" becomes "..%2F..%2Fetc". The percent sign is encoded as well, so
// ".%2E" gives ".%252E" and cannot collide with the server "..".
const PathCase kPathCases[] = {
    {"LocalServer", "\\\\.\\pipe\\veltrano.VIGL4", "veltrano.VIGL4"},
    {"PipeWordInAnyCase", "\\\\.\\PIPE\\veltrano.VIGL4", "veltrano.VIGL4"},
    {"NamedServer", "\\\\host-1.example\\pipe\\veltrano.VIGL4", "veltrano.VIGL4@host-1.example"},
    {"SlashInServer", "\\\\a/b\\pipe\\x", "x@a%2Fb"},
    {"ParentDirectoryAsServer", "\\\\..\\pipe\\x", "x@.."},
    {"ClimbingServer", "\\\\../../etc\\pipe\\x", "x@..%2F..%2Fetc"},
    {"BlankAndHighBytes", "\\\\a b\xC3\xA4\\pipe\\x", "x@a%20b%C3%A4"},
    {"PercentIsEncodedToo", "\\\\50%\\pipe\\x", "x@50%25"},
    {"LocalServerSpelledOut", "\\\\.%2E\\pipe\\x", "x@.%252E"},
    {"Empty", "", ""},
    {"NoServer", "\\\\\\pipe\\x", ""},
    {"NoPipeName", "\\\\.\\pipe\\", ""},
    {"PipeNameDot", "\\\\.\\pipe\\.", ""},
    {"PipeNameParent", "\\\\.\\pipe\\..", ""},
    {"PipeNameWithSlash", "\\\\.\\pipe\\a/b", ""},
    {"PipeNameWithBackslash", "\\\\.\\pipe\\a\\b", ""},
    {"NotAPipe", "\\\\.\\mailslot\\x", ""},
    {"PlainPath", "/tmp/x", ""},
};

class PipePathTest : public ::testing::TestWithParam<PathCase>
{
protected:
    ScopedPipeDirectory m_dir;
};

TEST_P(PipePathTest, MapsIntoThePipeDirectory)
{
    const PathCase &row = GetParam();
    const std::string path = GetPipeSocketPath(row.pipeName);
    // A refused name gives an empty path, and opening it has to fail as well.
    if (row.fileName.empty()) {
        EXPECT_EQ(path, "");
        EXPECT_EQ(OpenPipe(row.pipeName), kNoPipe);
        return;
    }
    EXPECT_EQ(path, m_dir.Path() + "/" + row.fileName);
    // Also guards the table: a row whose expected file name held a slash would pass the comparison
    // above but fail here.
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), m_dir.Path());
}

INSTANTIATE_TEST_SUITE_P(Rows, PipePathTest, ::testing::ValuesIn(kPathCases),
                         named_rows::RowName());

struct DirectoryCase
{
    const char *name;
    // nullopt leaves the variable unset, while an empty string sets it to nothing; the rows expect
    // both to fall through to the next choice.
    std::optional<std::string> pipeDir;
    std::optional<std::string> runtimeDir;
    std::string expected;
};

void PrintTo(const DirectoryCase &row, std::ostream *out)
{
    *out << row.name;
}

const DirectoryCase kDirectoryCases[] = {
    {"PipeDirectoryFirst", "/srv/pipes", "/run/user/1", "/srv/pipes"},
    {"RuntimeDirectoryNext", std::nullopt, "/run/user/1", "/run/user/1"},
    {"EmptyCountsAsUnset", "", "/run/user/1/", "/run/user/1"},
    {"TmpLast", std::nullopt, std::nullopt, "/tmp"},
    {"TrailingSlashesDropped", "/srv//", std::nullopt, "/srv"},
};

// The environment belongs to the whole process, so both variables are saved before each row and
// put back after it, or a row would change the directory for later tests.
class PipeDirectoryTest : public ::testing::TestWithParam<DirectoryCase>
{
protected:
    void SetUp() override
    {
        // TearDown restores by position, 0 and 1, so this order must match it.
        for (const char *name : {"QUORVEL_PIPE_DIR", "XDG_RUNTIME_DIR"}) {
            const char *value = std::getenv(name);
            // Copied into a string because a later setenv or unsetenv may invalidate the pointer
            // from getenv. A null value is kept as nullopt, so that restoring unsets the variable
            // again.
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        Set("QUORVEL_PIPE_DIR", m_saved[0]);
        Set("XDG_RUNTIME_DIR", m_saved[1]);
    }
    static void Set(const char *name, const std::optional<std::string> &value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    std::vector<std::optional<std::string>> m_saved;
};

TEST_P(PipeDirectoryTest, ComesFromTheEnvironment)
{
    const DirectoryCase &row = GetParam();
    Set("QUORVEL_PIPE_DIR", row.pipeDir);
    Set("XDG_RUNTIME_DIR", row.runtimeDir);
    EXPECT_EQ(GetPipeDirectory(), row.expected);
    // The socket path must follow the same choice of directory, with one slash between: "/srv//"
    // leads to "/srv/veltrano.VIGL4".
    EXPECT_EQ(GetPipeSocketPath("\\\\.\\pipe\\veltrano.VIGL4"), row.expected + "/veltrano.VIGL4");
}

INSTANTIATE_TEST_SUITE_P(Rows, PipeDirectoryTest, ::testing::ValuesIn(kDirectoryCases),
                         named_rows::RowName());

// --- opening and reading ---------------------------------------------------

const std::string kLocalPipe = "\\\\.\\pipe\\veltrano.VIGL4";

class PipeOpenTest : public ::testing::Test
{
protected:
    ScopedPipeDirectory m_dir;
};

TEST_F(PipeOpenTest, FailsWhenNobodyListens)
{
    EXPECT_EQ(OpenPipe(kLocalPipe), kNoPipe);
}

TEST_F(PipeOpenTest, FailsOnAFileThatIsNoSocket)
{
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the open.
    std::ofstream(m_dir.LocalSocket()) << "not a socket";
    EXPECT_EQ(OpenPipe(kLocalPipe), kNoPipe);
}

TEST_F(PipeOpenTest, FailsWhenThePathDoesNotFitASocketAddress)
{
    // The 120-character directory name alone exceeds sun_path, which holds 108 bytes on Linux. A
    // path cut to fit would lead somewhere else, so the open has to fail.
    setenv("QUORVEL_PIPE_DIR", (m_dir.Path() + "/" + std::string(120, 'd')).c_str(), 1);
    EXPECT_EQ(OpenPipe(kLocalPipe), kNoPipe);
}

TEST_F(PipeOpenTest, FailsAtOnceWhenTheServerHasNoRoomForAnotherConnection)
{
    // A server that listens but never accepts: once its short queue is full,
    // a further open must fail instead of waiting for it.
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_dir.LocalSocket().c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // Even with a backlog of 0 the kernel queues a connection, which is why at least one open is
    // expected to succeed below.
    ASSERT_EQ(listen(listener, 0), 0);

    std::vector<PipeHandle> opened;
    PipeHandle pipe = kNoPipe;
    // The limit of 16 ends the loop if opens never fail. The last handle is then a real one, so
    // the check below fails instead of the test running on.
    while (opened.size() < 16 && (pipe = OpenPipe(kLocalPipe)) != kNoPipe)
        opened.push_back(pipe);
    EXPECT_EQ(pipe, kNoPipe);
    EXPECT_GE(opened.size(), 1u);
    for (PipeHandle handle : opened)
        ClosePipe(handle);
    close(listener);
}

TEST_F(PipeOpenTest, ReadFailsOnceTheServerHasGone)
{
    TestTraceServer server(m_dir.LocalSocket());
    const PipeHandle pipe = OpenPipe(kLocalPipe);
    ASSERT_NE(pipe, kNoPipe);
    // Waits until the server has accepted the pipe's connection; one still waiting in the listen
    // queue would not be dropped.
    server.Sync();
    server.DropConnections();

    char buffer[8];
    // Starts at a value no read into eight bytes can give, so the 0 expected below must come from
    // ReadPipe itself.
    std::size_t received = 99;
    EXPECT_EQ(ReadPipe(pipe, buffer, sizeof buffer, received), PipeRead::Broken);
    EXPECT_EQ(received, 0u);
    std::size_t written = 99;
    EXPECT_FALSE(WritePipe(pipe, "\x02", 1, written));
    ClosePipe(pipe);
}

TEST_F(PipeOpenTest, EachWriteIsOneMessage)
{
    TestTraceServer server(m_dir.LocalSocket());
    // Both replies answer a single "\x02" message; "abc" draws none.
    server.SetPollReplies({"r1", "r2"});
    const PipeHandle pipe = OpenPipe(kLocalPipe);
    ASSERT_NE(pipe, kNoPipe);
    std::size_t written = 0;
    ASSERT_TRUE(WritePipe(pipe, "abc", 3, written));
    EXPECT_EQ(written, 3u);
    ASSERT_TRUE(WritePipe(pipe, "\x02", 1, written));

    char buffer[8];
    std::size_t received = 0;
    ASSERT_EQ(ReadPipe(pipe, buffer, sizeof buffer, received), PipeRead::Message);
    EXPECT_EQ(std::string(buffer, received), "r1") << "a read never joins two messages";
    // The server sends both replies before it reaches the marker of this call, so r2 is certain to
    // be waiting when the input is discarded. Without it, r2 could arrive after the discard and
    // the last read would find it.
    server.Sync();
    EXPECT_TRUE(DiscardPipeInput(pipe));
    EXPECT_EQ(ReadPipe(pipe, buffer, sizeof buffer, received), PipeRead::NoMessage)
        << "r2 was discarded";
    ClosePipe(pipe);

    server.Sync();
    // Both messages carry connection 0: the connections made by Sync are not counted, and their
    // markers are not recorded.
    const std::vector<TestTraceServer::Message> expected{{0, "abc"}, {0, "\x02"}};
    EXPECT_EQ(server.Messages(), expected);
}

} // namespace
