// The program's own channel behind the free functions. The channel is
// one per process and remembers its first attempt, so this program holds a
// single test.
#include "trace/Trace.h"

#include "tests/trace/TestTraceServer.h"
#include "tests/trace/TraceTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceFunctionsTest, WriteADiagnosticLineToTheLocalServer)
{
    // No profile lies beside this test program, so the server is ".", the
    // socket in the pipe directory, which the fixture points at its own.
    ScopedPipeDirectory directory;
    TestTraceServer server(directory.LocalSocket());
    server.SetPollReplies({PollReply(3, 4)});

    EXPECT_FALSE(TraceIsConnected()) << "nothing opens the pipe before the first connect";
    EXPECT_EQ(TraceConnect(), 3u);
    EXPECT_TRUE(TraceIsConnected());
    TraceBeginLine(0x80000000u);
    TracePrintf("%s: %d\n", "Queue", 7);
    TraceWrite("plain");
    EXPECT_EQ(TraceConnect(), 3u) << "within 10 seconds: the stored state, no poll";

    server.Sync();
    const std::vector<TestTraceServer::Message> expected{
        {0, std::string("\x02", 1)},
        {0, std::string("\x09\x00\x00\x00\x80", 5)},
        {0, std::string("\x04Queue: 7\n\0", 11)},
        {0, std::string("\x04plain\0", 7)},
    };
    EXPECT_EQ(server.Messages(), expected);
}

} // namespace
