// The event sink over a scripted server: what it advises, revokes and passes on.
#include "server/NorvEvSink.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Stands in for the server and records what the sink does with it. Advise hands out the fixed
// cookie 42, so the test can tell that Unadvise gets that very number back.
class CScriptedServer : public IPagingServer
{
public:
    std::string Command(const std::string &text) override
    {
        commands.push_back(text);
        return {};
    }
    HRESULT Advise(IServerEvents *sink, std::uint32_t *cookie) override
    {
        // Recorded before the result is decided, so a refused Advise is noted too.
        advised = sink;
        // On failure the cookie is left untouched, so a sink has to go by the result and not by
        // the cookie.
        if (FAILED(adviseResult))
            return adviseResult;
        *cookie = 42;
        return S_OK;
    }
    HRESULT Unadvise(std::uint32_t cookie) override
    {
        unadvised.push_back(cookie);
        return S_OK;
    }
    std::string ReturnedText(const std::string &sent) const override { return sent; }

    HRESULT adviseResult = S_OK;
    IServerEvents *advised = nullptr;
    std::vector<std::uint32_t> unadvised;
    std::vector<std::string> commands;
};

class CHost : public IEventSinkHost
{
public:
    IPagingServer *GetServer() override { return server; }
    void OnServerEvent(const std::string &text) override { events.push_back(text); }

    // Null until a test sets it, which is how a host without a server is played.
    IPagingServer *server = nullptr;
    std::vector<std::string> events;
};

TEST(NorvEvSink, ConnectsAndRevokesWithTheServersCookie)
{
    CScriptedServer server;
    CHost host;
    host.server = &server;
    // Declared last and therefore destroyed first, while the server and the host still exist.
    CNorvEvSink sink;
    sink.Connect(&host);
    EXPECT_TRUE(sink.IsConnected());
    EXPECT_EQ(server.advised, &sink);
    sink.Disconnect();
    EXPECT_FALSE(sink.IsConnected());
    EXPECT_EQ(server.unadvised, std::vector<std::uint32_t>{42});
    // A second Disconnect has nothing left to revoke.
    sink.Disconnect();
    EXPECT_EQ(server.unadvised.size(), 1u);
}

TEST(NorvEvSink, WithoutServerNothingIsAdvised)
{
    CHost host;
    CNorvEvSink sink;
    sink.Connect(&host);
    EXPECT_FALSE(sink.IsConnected());
    sink.Disconnect();
    // A null host is accepted and leaves the sink unconnected.
    sink.Connect(nullptr);
    EXPECT_FALSE(sink.IsConnected());
}

TEST(NorvEvSink, FailedAdviseIsSilentAndNeverRevoked)
{
    CScriptedServer server;
    server.adviseResult = E_FAIL;
    CHost host;
    host.server = &server;
    CNorvEvSink sink;
    sink.Connect(&host);
    // The failure is not thrown or returned; IsConnected is the way to learn of it.
    EXPECT_FALSE(sink.IsConnected());
    sink.Disconnect();
    EXPECT_TRUE(server.unadvised.empty());
}

TEST(NorvEvSink, EventsReachTheHostAndAnswerZero)
{
    CHost host;
    CNorvEvSink sink;
    // Without a host the event is dropped and still answered with 0.
    EXPECT_EQ(sink.HandleEvent("before Connect"), 0);
    EXPECT_TRUE(host.events.empty());
    // This host has no server, so nothing is advised, but the sink keeps the host and passes
    // events on to it.
    sink.Connect(&host);
    EXPECT_EQ(sink.HandleEvent("[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]"), 0);
    EXPECT_EQ(host.events, std::vector<std::string>{"[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]"});
}

} // namespace
