/*
 * Runs one set of googletest cases against any World type, so that different IPagingServer links
 * can be held to the same behaviour. The fixture starts the world, a case creates the link through
 * it, and then the case works both ends: commands and sinks through the link, events and failures
 * through the world. RecordingSink gathers what arrives for comparison afterwards. Cases read the
 * sink right after firing, so a world must have finished delivery by the time FireEvent returns.
 */
#pragma once
// The cases every paging-server link must answer alike: commands, failures,
// a server that has gone, sinks and their cookies, events. Each lane
// instantiates them with its worlds (INSTANTIATE_TYPED_TEST_SUITE_P); a
// world starts its server, creates the link to it, and drives the server
// the way its operator would.
#include "server/PagingServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace paging_contract {

// A sink that notes what reached it, and whether a command was waiting then.
class RecordingSink : public IServerEvents
{
public:
    // Both vectors grow together, so duringCommand[i] is the value of commandWaits when events[i]
    // arrived.
    std::int32_t HandleEvent(const std::string &text) override
    {
        events.push_back(text);
        duringCommand.push_back(commandWaits);
        return 0;
    }

    std::vector<std::string> events;
    std::vector<bool> duringCommand;
    bool commandWaits = false;
};

// Turns the outcome of a command into a value to compare: nullopt if it returned, the HRESULT if
// it threw CComError. Any other exception passes through and fails the test.
inline std::optional<HRESULT> CommandError(IPagingServer &server, const std::string &text)
{
    try {
        server.Command(text);
    } catch (const CComError &error) {
        return error.Error();
    }
    return std::nullopt;
}

template <typename World> class PagingServerContract : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_TRUE(m_world.Start()); }

    void TearDown() override
    {
        // The link goes before the world is asked how it ended, so its release is part of what is
        // judged. Sinks were locals of the test body and no longer exist here, so a link must not
        // call them while being released.
        m_pServer.reset();
        EXPECT_TRUE(m_world.EndedCleanly());
    }

    IPagingServer &Create()
    {
        // ASSERT_EQ needs a function returning void, so a null result is stopped by the throw
        // below instead of being dereferenced.
        EXPECT_EQ(m_world.Create(m_pServer), S_OK);
        if (!m_pServer)
            throw std::runtime_error("no server");
        return *m_pServer;
    }

    // Raises the flag only around the call, so an event delivered inside Command is recorded as
    // true and one delivered after it as false. Needs Create to have run.
    std::string Send(RecordingSink &sink, const std::string &text)
    {
        sink.commandWaits = true;
        const std::string reply = m_pServer->Command(text);
        sink.commandWaits = false;
        return reply;
    }

    // Declared before m_pServer, so it is destroyed after it and the link never outlives its
    // world.
    World m_world;
    std::unique_ptr<IPagingServer> m_pServer;
};

TYPED_TEST_SUITE_P(PagingServerContract);

using Texts = std::vector<std::string>;

TYPED_TEST_P(PagingServerContract, NoServerToBeFoundGivesTheStatusAndNoObject)
{
    this->m_world.RemoveServer();
    // A local pointer is used because the fixture's Create expects S_OK and throws on null.
    std::unique_ptr<IPagingServer> server;
    EXPECT_EQ(this->m_world.Create(server), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(server, nullptr);
}

TYPED_TEST_P(PagingServerContract, CommandsArriveInOrderAndGiveNoReply)
{
    IPagingServer &server = this->Create();
    EXPECT_EQ(server.Command("[SignCid(SCADA1|T1)]"), "");
    EXPECT_EQ(server.Command("[exit()]"), "");
    // The parentheses around Texts keep the macro from splitting its arguments at the comma inside
    // the braces.
    EXPECT_EQ(this->m_world.ReceivedCommands(), (Texts{"[SignCid(SCADA1|T1)]", "[exit()]"}));
}

TYPED_TEST_P(PagingServerContract, FailingCommandThrowsAndTheNextOneWorks)
{
    IPagingServer &server = this->Create();
    // Comes after Create, because a world may set the failure on the server object that was
    // created.
    this->m_world.FailCommands(true);
    EXPECT_EQ(CommandError(server, "[SignCid(SCADA1|T1)]"), E_FAIL);
    this->m_world.FailCommands(false);
    EXPECT_EQ(CommandError(server, "[SignCid(SCADA1|T2)]"), std::nullopt);
}

TYPED_TEST_P(PagingServerContract, AServerThatHasGoneIsDisconnected)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    // Advised while the server is still there, so the later Unadvise fails on a cookie that was
    // once valid.
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    this->m_world.ServerLeaves();
    EXPECT_EQ(CommandError(server, "[exit()]"), RPC_E_DISCONNECTED);
    RecordingSink late;
    std::uint32_t lateCookie = 0;
    EXPECT_TRUE(FAILED(server.Advise(&late, &lateCookie)));
    EXPECT_TRUE(FAILED(server.Unadvise(cookie)));
    EXPECT_EQ(sink.events, Texts{});
}

TYPED_TEST_P(PagingServerContract, AdvisedSinkHearsEveryEvent)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(this->m_world.AdvisedSinks(), 1u);
    this->m_world.FireEvent("[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]");
    this->m_world.FireEvent("hello");
    EXPECT_EQ(sink.events, (Texts{"[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]", "hello"}));
}

TYPED_TEST_P(PagingServerContract, EventHeldForTheNextCommandArrivesWhileItWaits)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    this->m_world.FireEventOnNextCommand("held");
    EXPECT_EQ(sink.events, Texts{});
    this->Send(sink, "[SignCid(SCADA1|T2)]");
    EXPECT_EQ(sink.events, Texts{"held"});
    // One true entry shows that the event came before Command returned; delivery afterwards would
    // give false.
    EXPECT_EQ(sink.duringCommand, std::vector<bool>{true});
}

TYPED_TEST_P(PagingServerContract, UnadvisedSinkHearsNothingMore)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(server.Unadvise(cookie), S_OK);
    EXPECT_EQ(this->m_world.AdvisedSinks(), 0u);
    this->m_world.FireEvent("late");
    EXPECT_EQ(sink.events, Texts{});
    // A cookie revoked once is no longer known.
    EXPECT_TRUE(FAILED(server.Unadvise(cookie)));
}

TYPED_TEST_P(PagingServerContract, UnknownCookieIsRefusedAndTheSinkStays)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    // With one sink advised, any other number is unknown, and unsigned wrap-around cannot bring
    // the sum back to the same cookie.
    EXPECT_TRUE(FAILED(server.Unadvise(cookie + 1000)));
    EXPECT_EQ(this->m_world.AdvisedSinks(), 1u);
    this->m_world.FireEvent("still here");
    EXPECT_EQ(sink.events, Texts{"still here"});
}

TYPED_TEST_P(PagingServerContract, EachSinkHasACookieOfItsOwn)
{
    IPagingServer &server = this->Create();
    RecordingSink first;
    RecordingSink second;
    std::uint32_t firstCookie = 0;
    std::uint32_t secondCookie = 0;
    ASSERT_EQ(server.Advise(&first, &firstCookie), S_OK);
    ASSERT_EQ(server.Advise(&second, &secondCookie), S_OK);
    EXPECT_NE(firstCookie, secondCookie);
    this->m_world.FireEvent("both");
    // Revoking the first cookie must leave the second sink attached: the first ends with one
    // event, the second with two.
    EXPECT_EQ(server.Unadvise(firstCookie), S_OK);
    this->m_world.FireEvent("second only");
    EXPECT_EQ(first.events, Texts{"both"});
    EXPECT_EQ(second.events, (Texts{"both", "second only"}));
}

TYPED_TEST_P(PagingServerContract, AdviseWithoutASinkFails)
{
    IPagingServer &server = this->Create();
    std::uint32_t cookie = 0;
    EXPECT_TRUE(FAILED(server.Advise(nullptr, &cookie)));
    EXPECT_EQ(this->m_world.AdvisedSinks(), 0u);
}

TYPED_TEST_P(PagingServerContract, ReleasedServerDeliversNoMoreEvents)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    // The server reference dangles from here on, so only the world and the sink are used. The
    // reset in TearDown then does nothing.
    this->m_pServer.reset();
    this->m_world.FireEvent("after release");
    EXPECT_EQ(sink.events, Texts{});
}

// A new case must be named here as well as defined above, since googletest checks the two lists
// against each other.
REGISTER_TYPED_TEST_SUITE_P(PagingServerContract,
                            NoServerToBeFoundGivesTheStatusAndNoObject,
                            CommandsArriveInOrderAndGiveNoReply,
                            FailingCommandThrowsAndTheNextOneWorks,
                            AServerThatHasGoneIsDisconnected,
                            AdvisedSinkHearsEveryEvent,
                            EventHeldForTheNextCommandArrivesWhileItWaits,
                            UnadvisedSinkHearsNothingMore,
                            UnknownCookieIsRefusedAndTheSinkStays,
                            EachSinkHasACookieOfItsOwn,
                            AdviseWithoutASinkFails,
                            ReleasedServerDeliversNoMoreEvents);

} // namespace paging_contract
