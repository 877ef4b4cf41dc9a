// A paging server that hangs without pumping messages (the simulator's
// 'hang') holds the program no longer than the wait for one call, whichever
// call it hangs in; and a command that failed in a way that says the server
// may have carried it out is not reported as one to hand to a new server.
#include "server/com/ComPagingServerFactory.h"
#include "tests/support/NamedRows.h"
#include "tests/windows/com/ComTestFixture.h"

namespace {

using Texts = std::vector<std::string>;

// Short enough for a quick test, long beside a healthy call (about 1 ms).
constexpr DWORD kLimitMs = 1000;
// Much longer than the limit: a wait that is not cut short shows plainly.
constexpr char kHangMs[] = "30000";

enum class Step
{
    Create,
    Advise,
    Command,
    Unadvise,
    Release,
};

struct HangRow
{
    const char *name;
    std::vector<std::string> simWords; // how the server is made to hang
    Step step;
    const char *logLine; // what the server logs as it starts to hang
};
using named_rows::PrintTo;

const HangRow kHangRows[] = {
    {"CreatingAgain", {"hang", kHangMs, "create"}, Step::Create, "create: hanging"},
    {"Advising", {"hang", kHangMs, "advise"}, Step::Advise, "advise: hanging"},
    {"Commanding", {"hang", kHangMs, "command"}, Step::Command, "command: hanging"},
    {"Unadvising", {"hang", kHangMs, "unadvise"}, Step::Unadvise, "unadvise: hanging"},
    {"ReleasingTheServer", {"hang", kHangMs, "release"}, Step::Release, "release: hanging"},
    // A server that keeps pumping messages while it takes its time.
    {"CommandingWhileTheServerPumps", {"delay", kHangMs}, Step::Command, "send2"},
};

class ComHangingServerTest : public ComServerTest, public ::testing::WithParamInterface<HangRow>
{
protected:
    void TearDown() override
    {
        // Whatever still waits in the server returns, so the server can end.
        RunSim({"wake"});
        ComServerTest::TearDown();
    }

    CComPagingServerFactory m_factory{DefaultNorvicasterIds(),
                                      ComServerTimeouts{kLimitMs, kLimitMs / 2}};
};

TEST_P(ComHangingServerTest, TheCallReturnsWithinTheLimit)
{
    const HangRow &row = GetParam();
    ASSERT_EQ(m_factory.Create(m_pServer), S_OK);
    RecordingSink sink;
    std::uint32_t cookie = 0;
    if (row.step == Step::Unadvise) {
        ASSERT_EQ(m_pServer->Advise(&sink, &cookie), S_OK);
    }
    Sim(row.simWords);

    std::unique_ptr<IPagingServer> again;
    HRESULT hr = S_OK;
    const ULONGLONG start = GetTickCount64();
    switch (row.step) {
    case Step::Create:
        hr = m_factory.CreateAgain(again);
        break;
    case Step::Advise:
        hr = m_pServer->Advise(&sink, &cookie);
        break;
    case Step::Command:
        hr = CommandError(*m_pServer,
                          "[send2(\"Halle 1\",\"Kessel\",\"\",3,\"Quorvel\",\"SCADA1|T1\",)]")
                 .value_or(S_OK);
        break;
    case Step::Unadvise:
        hr = m_pServer->Unadvise(cookie);
        break;
    case Step::Release:
        m_pServer.reset();
        break;
    }
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_LT(took, 2 * kLimitMs) << "the call held the caller for " << took << " ms";

    switch (row.step) {
    case Step::Create:
        // What the bus link reports for a start that runs out of time.
        EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
        EXPECT_EQ(again, nullptr);
        break;
    case Step::Command:
        EXPECT_EQ(hr, RPC_E_CALL_CANCELED);
        break;
    case Step::Advise:
    case Step::Unadvise:
        EXPECT_EQ(hr, RPC_E_CALL_CANCELED);
        break;
    case Step::Release:
        break;
    }
    // The server did get the call: it is hanging in it.
    RunSim({"wake"});
    EXPECT_EQ(LogLines(m_strLog, row.logLine).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, ComHangingServerTest, ::testing::ValuesIn(kHangRows),
                         named_rows::RowName());

// Once the server is past its hang, the link works again.
TEST_F(ComServerTest, AfterAHangTheNextCommandsGoThrough)
{
    CComPagingServerFactory factory(DefaultNorvicasterIds(),
                                    ComServerTimeouts{kLimitMs, kLimitMs / 2});
    ASSERT_EQ(factory.Create(m_pServer), S_OK);
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(m_pServer->Advise(&sink, &cookie), S_OK);
    Sim({"hang", kHangMs, "command"});
    // No answer in time: it may have run.
    EXPECT_EQ(CommandFailureOf(*m_pServer, "[SignCid(SCADA1|T1)]"), CommandFailure::MayHaveRun);
    // While the server still hangs in it, a command is not sent at all
    // rather than queued behind it.
    EXPECT_EQ(CommandError(*m_pServer, "[SignCid(SCADA1|T2)]"), RPC_E_CALL_CANCELED);
    EXPECT_EQ(CommandFailureOf(*m_pServer, "[SignCid(SCADA1|T2)]"), CommandFailure::NotSent);
    EXPECT_EQ(m_pServer->LastRunOutCommand(), LateAnswer::Awaited);
    RunSim({"wake"});
    // The call the server hung in comes back: the server took it after all.
    const ULONGLONG end = GetTickCount64() + 15000;
    LateAnswer late = LateAnswer::Awaited;
    while (late == LateAnswer::Awaited && GetTickCount64() < end) {
        PumpUntil(GetCurrentProcess(), 50);
        late = m_pServer->LastRunOutCommand();
    }
    EXPECT_EQ(late, LateAnswer::Taken);
    // From then on commands work.
    const std::optional<HRESULT> error = CommandError(*m_pServer, "[SignCid(SCADA1|T3)]");
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(SimList("commands"), (Texts{"[SignCid(SCADA1|T1)]", "[SignCid(SCADA1|T3)]"}));
    // Events still reach this thread.
    Sim({"event", "after the hang"});
    EXPECT_EQ(sink.events, Texts{"after the hang"});
    EXPECT_EQ(sink.threads, std::vector<DWORD>{GetCurrentThreadId()});
}

struct FailureRow
{
    const char *name;
    const char *status;
    HRESULT expected;
    CommandFailure failure;
};

// The statuses a command can fail with. Those that say the call never
// reached a server that has gone become RPC_E_DISCONNECTED, which tells the
// window to make the server anew and hand the command over once more; those
// that say it may have been carried out keep their own status and say so:
// the window sends them again later (at least once, never not at all); only
// the server's own failure is a refusal.
const FailureRow kFailureRows[] = {
    {"Disconnected", "0x80010108", RPC_E_DISCONNECTED, CommandFailure::NotSent},
    {"ServerUnavailable", "0x800706BA", RPC_E_DISCONNECTED, CommandFailure::NotSent},
    {"CallFailedDidNotExecute", "0x800706BF", RPC_E_DISCONNECTED, CommandFailure::NotSent},
    {"ServerDiedDidNotExecute", "0x80010012", RPC_E_DISCONNECTED, CommandFailure::NotSent},
    {"ObjectNotConnected", "0x800401FD", RPC_E_DISCONNECTED, CommandFailure::NotSent},
    {"CallRejected", "0x80010001", static_cast<HRESULT>(0x80010001u), CommandFailure::NotSent},
    {"CallFailed", "0x800706BE", static_cast<HRESULT>(0x800706BEu), CommandFailure::MayHaveRun},
    {"ServerDied", "0x80010007", static_cast<HRESULT>(0x80010007u), CommandFailure::MayHaveRun},
    {"CallCancelledOnTheWay", "0x8007071A", static_cast<HRESULT>(0x8007071Au),
     CommandFailure::MayHaveRun},
    {"ServerFault", "0x80010105", static_cast<HRESULT>(0x80010105u), CommandFailure::Refused},
};

class ComCommandFailureTest : public ComServerTest, public ::testing::WithParamInterface<FailureRow>
{
};

TEST_P(ComCommandFailureTest, OnlyACommandThatDidNotRunIsReportedAsOneToSendAgain)
{
    const FailureRow &row = GetParam();
    CComPagingServerFactory factory(DefaultNorvicasterIds());
    ASSERT_EQ(factory.Create(m_pServer), S_OK);
    Sim({"fail", row.status});
    try {
        m_pServer->Command("[SignCid(SCADA1|T1)]");
        ADD_FAILURE() << "the command did not fail";
    } catch (const CComError &error) {
        EXPECT_EQ(static_cast<unsigned long>(error.Error()),
                  static_cast<unsigned long>(row.expected));
        EXPECT_EQ(error.Failure(), row.failure);
        // The system's own status is in the text either way.
        EXPECT_NE(std::string(error.what()).find(row.status), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ComCommandFailureTest, ::testing::ValuesIn(kFailureRows),
                         named_rows::RowName());

} // namespace
