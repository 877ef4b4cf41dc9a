// The cases every paging-server link answers alike (the fake and the D-Bus
// link answer them in the Linux lanes), here against the COM link and the
// real simulator as a local server.
#include "server/com/ComPagingServerFactory.h"
#include "tests/windows/com/ComTestFixture.h"

namespace {

using Texts = std::vector<std::string>;

class ComContractTest : public ComServerTest
{
protected:
    IPagingServer &Create()
    {
        CComPagingServerFactory factory(DefaultNorvicasterIds());
        EXPECT_EQ(factory.Create(m_pServer), S_OK);
        if (!m_pServer)
            throw std::runtime_error("no server");
        return *m_pServer;
    }

    std::string Send(RecordingSink &sink, const std::string &text)
    {
        sink.commandWaits = true;
        const std::string reply = m_pServer->Command(text);
        sink.commandWaits = false;
        return reply;
    }

    void FireEvent(const std::string &text) { Sim({"event", text}); }
    void ServerLeaves() { ASSERT_TRUE(EndSim()); }
};

TEST_F(ComContractTest, NoServerToBeFoundGivesTheStatusAndNoObject)
{
    NorvicasterIds ids = DefaultNorvicasterIds();
    ids.clsid = {0x6c1f3b52, 0x0d4e, 0x4b9a, {0x9f, 0x31, 0x52, 0x7a, 0x44, 0x10, 0xe2, 0x9d}};
    CComPagingServerFactory factory(ids);
    std::unique_ptr<IPagingServer> server;
    EXPECT_EQ(factory.Create(server), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(server, nullptr);
}

TEST_F(ComContractTest, CommandsArriveInOrderAndGiveNoReply)
{
    IPagingServer &server = Create();
    EXPECT_EQ(server.Command("[SignCid(SCADA1|T1)]"), "");
    EXPECT_EQ(server.Command("[exit()]"), "");
    EXPECT_EQ(SimList("commands"), (Texts{"[SignCid(SCADA1|T1)]", "[exit()]"}));
}

TEST_F(ComContractTest, FailingCommandThrowsAndTheNextOneWorks)
{
    IPagingServer &server = Create();
    Sim({"fail", "on"});
    EXPECT_EQ(CommandError(server, "[SignCid(SCADA1|T1)]"), E_FAIL);
    Sim({"fail", "off"});
    EXPECT_EQ(CommandError(server, "[SignCid(SCADA1|T2)]"), std::nullopt);
}

TEST_F(ComContractTest, AServerThatHasGoneIsDisconnected)
{
    IPagingServer &server = Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    ServerLeaves();
    EXPECT_EQ(CommandError(server, "[exit()]"), RPC_E_DISCONNECTED);
    RecordingSink late;
    std::uint32_t lateCookie = 0;
    EXPECT_TRUE(FAILED(server.Advise(&late, &lateCookie)));
    EXPECT_TRUE(FAILED(server.Unadvise(cookie)));
    EXPECT_EQ(sink.events, Texts{});
}

TEST_F(ComContractTest, AdvisedSinkHearsEveryEvent)
{
    IPagingServer &server = Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(SimList("sinks").size(), 1u);
    FireEvent("[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]");
    FireEvent("hello");
    EXPECT_EQ(sink.events, (Texts{"[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]", "hello"}));
}

TEST_F(ComContractTest, EventHeldForTheNextCommandArrivesWhileItWaits)
{
    IPagingServer &server = Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    Sim({"event", "held", "--on-next-command"});
    EXPECT_EQ(sink.events, Texts{});
    Send(sink, "[SignCid(SCADA1|T2)]");
    EXPECT_EQ(sink.events, Texts{"held"});
    EXPECT_EQ(sink.duringCommand, std::vector<bool>{true});
}

TEST_F(ComContractTest, UnadvisedSinkHearsNothingMore)
{
    IPagingServer &server = Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(server.Unadvise(cookie), S_OK);
    EXPECT_EQ(SimList("sinks").size(), 0u);
    FireEvent("late");
    EXPECT_EQ(sink.events, Texts{});
    // A cookie revoked once is no longer known.
    EXPECT_TRUE(FAILED(server.Unadvise(cookie)));
}

TEST_F(ComContractTest, UnknownCookieIsRefusedAndTheSinkStays)
{
    IPagingServer &server = Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    EXPECT_TRUE(FAILED(server.Unadvise(cookie + 1000)));
    EXPECT_EQ(SimList("sinks").size(), 1u);
    FireEvent("still here");
    EXPECT_EQ(sink.events, Texts{"still here"});
}

TEST_F(ComContractTest, EachSinkHasACookieOfItsOwn)
{
    IPagingServer &server = Create();
    RecordingSink first;
    RecordingSink second;
    std::uint32_t firstCookie = 0;
    std::uint32_t secondCookie = 0;
    ASSERT_EQ(server.Advise(&first, &firstCookie), S_OK);
    ASSERT_EQ(server.Advise(&second, &secondCookie), S_OK);
    EXPECT_NE(firstCookie, secondCookie);
    FireEvent("both");
    EXPECT_EQ(server.Unadvise(firstCookie), S_OK);
    FireEvent("second only");
    EXPECT_EQ(first.events, Texts{"both"});
    EXPECT_EQ(second.events, (Texts{"both", "second only"}));
}

TEST_F(ComContractTest, AdviseWithoutASinkFails)
{
    IPagingServer &server = Create();
    std::uint32_t cookie = 0;
    EXPECT_TRUE(FAILED(server.Advise(nullptr, &cookie)));
    EXPECT_EQ(SimList("sinks").size(), 0u);
}

TEST_F(ComContractTest, ReleasedServerDeliversNoMoreEvents)
{
    IPagingServer &server = Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    // A second client keeps the server running after the first lets go.
    std::unique_ptr<IPagingServer> other;
    CComPagingServerFactory factory(DefaultNorvicasterIds());
    ASSERT_EQ(factory.Create(other), S_OK);
    m_pServer.reset();
    EXPECT_EQ(SimList("sinks").size(), 0u);
    FireEvent("after release");
    EXPECT_EQ(sink.events, Texts{});
    other.reset();
}

} // namespace
