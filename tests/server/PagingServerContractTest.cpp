// One set of cases run against the fake paging server and the D-Bus one on
// the real norvicaster-sim, so that the fake the window-logic tests rely on
// answers as the real server link does: commands, failures, a server that
// has gone, sinks and their cookies, events.
#include "server/PagingServer.h"
#include "server/dbus/BusContract.h"
#include "server/dbus/DBusPagingServerFactory.h"
#include "sim/paging/SimContract.h"
#include "tests/server/PrivateBus.h"
#include "tests/support/FakePagingServer.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The fake server, scripted directly.
class FakeServerWorld
{
public:
    // The world with a server running.
    bool Start() { return true; }
    HRESULT Create(std::unique_ptr<IPagingServer> &server) { return m_factory.Create(server); }
    // Makes creation find no server.
    void RemoveServer() { m_factory.createResult = REGDB_E_CLASSNOTREG; }

    std::vector<std::string> ReceivedCommands() const { return m_factory.Commands(); }
    std::size_t AdvisedSinks() const
    {
        return m_factory.last != nullptr ? m_factory.last->AdvisedSinks() : 0;
    }
    void FireEvent(const std::string &text)
    {
        if (m_factory.last != nullptr)
            m_factory.last->FireEvent(text);
    }
    void FireEventOnNextCommand(const std::string &text)
    {
        FakePagingServer *server = m_factory.last;
        auto held = std::make_shared<std::optional<std::string>>(text);
        server->onCommand = [server, held](const std::string &) {
            if (!held->has_value())
                return;
            const std::string event = std::move(**held);
            held->reset();
            server->FireEvent(event);
        };
    }
    void FailCommands(bool fail) { m_factory.last->commandFailure = fail ? E_FAIL : S_OK; }
    void ServerLeaves() { m_factory.last->Leave(); }
    // Everything the server side saw went as it should.
    bool EndedCleanly() { return true; }

private:
    FakeServerFactory m_factory;
};

// The D-Bus server on a private bus, with the real simulator behind it.
class BusServerWorld
{
public:
    BusServerWorld() : m_connection(m_bus.Connect()) { }

    bool Start() { return !m_bus.StartSim().isEmpty(); }
    HRESULT Create(std::unique_ptr<IPagingServer> &server)
    {
        CDBusPagingServerFactory factory(m_connection);
        return factory.Create(server);
    }
    void RemoveServer() { m_bus.StopSim(); }

    std::vector<std::string> ReceivedCommands()
    {
        std::vector<std::string> commands;
        for (const QString &command : SimList("Commands"))
            commands.push_back(command.toStdString());
        return commands;
    }
    std::size_t AdvisedSinks() { return static_cast<std::size_t>(SimList("Sinks").size()); }
    // Whether anyone heard it is for the test to find out.
    void FireEvent(const std::string &text)
    {
        m_bus.RunSim({QStringLiteral("event"), QString::fromStdString(text)});
    }
    void FireEventOnNextCommand(const std::string &text)
    {
        Sim({QStringLiteral("event"), QString::fromStdString(text),
             QStringLiteral("--on-next-command")});
    }
    void FailCommands(bool fail)
    {
        Sim({QStringLiteral("fail"), fail ? QStringLiteral("on") : QStringLiteral("off")});
    }
    void ServerLeaves()
    {
        Sim({QStringLiteral("quit")});
        m_bus.WaitForSimEnd();
    }
    bool EndedCleanly()
    {
        const bool clean = m_bus.StopSim();
        if (!clean)
            ADD_FAILURE() << m_bus.SimOutput().toStdString();
        return clean;
    }

private:
    void Sim(const QStringList &arguments)
    {
        const SimRun run = m_bus.RunSim(arguments);
        EXPECT_EQ(run.nExitCode, 0) << run.strErr.toStdString();
    }
    QStringList SimList(const char *method)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(NorvicasterBus::kService), QLatin1String(NorvicasterSim::kControlPath),
            QLatin1String(NorvicasterSim::kControlInterface), QLatin1String(method));
        call.setAutoStartService(false);
        return m_connection.call(call, QDBus::BlockWithGui, 5000)
            .arguments()
            .value(0)
            .toStringList();
    }

    CPrivateBus m_bus;
    QDBusConnection m_connection;
};

// A sink that notes what reached it, and whether a command was waiting then.
class RecordingSink : public IServerEvents
{
public:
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

std::optional<HRESULT> CommandError(IPagingServer &server, const std::string &text)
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
    void SetUp() override { ASSERT_TRUE(m_world.Start()); }

    void TearDown() override
    {
        m_pServer.reset();
        EXPECT_TRUE(m_world.EndedCleanly());
    }

    IPagingServer &Create()
    {
        EXPECT_EQ(m_world.Create(m_pServer), S_OK);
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

    World m_world;
    std::unique_ptr<IPagingServer> m_pServer;
};

using Servers = ::testing::Types<FakeServerWorld, BusServerWorld>;

class ServerName
{
public:
    template <typename T> static std::string GetName(int)
    {
        return std::is_same_v<T, FakeServerWorld> ? "Fake" : "DBus";
    }
};

TYPED_TEST_SUITE(PagingServerContract, Servers, ServerName);

using Texts = std::vector<std::string>;

TYPED_TEST(PagingServerContract, NoServerToBeFoundGivesTheStatusAndNoObject)
{
    this->m_world.RemoveServer();
    std::unique_ptr<IPagingServer> server;
    EXPECT_EQ(this->m_world.Create(server), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(server, nullptr);
}

TYPED_TEST(PagingServerContract, CommandsArriveInOrderAndGiveNoReply)
{
    IPagingServer &server = this->Create();
    EXPECT_EQ(server.Command("[SignCid(SCADA1|T1)]"), "");
    EXPECT_EQ(server.Command("[exit()]"), "");
    EXPECT_EQ(this->m_world.ReceivedCommands(), (Texts{"[SignCid(SCADA1|T1)]", "[exit()]"}));
}

TYPED_TEST(PagingServerContract, FailingCommandThrowsAndTheNextOneWorks)
{
    IPagingServer &server = this->Create();
    this->m_world.FailCommands(true);
    EXPECT_EQ(CommandError(server, "[SignCid(SCADA1|T1)]"), E_FAIL);
    this->m_world.FailCommands(false);
    EXPECT_EQ(CommandError(server, "[SignCid(SCADA1|T2)]"), std::nullopt);
}

TYPED_TEST(PagingServerContract, AServerThatHasGoneIsDisconnected)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    this->m_world.ServerLeaves();
    EXPECT_EQ(CommandError(server, "[exit()]"), RPC_E_DISCONNECTED);
    RecordingSink late;
    std::uint32_t lateCookie = 0;
    EXPECT_TRUE(FAILED(server.Advise(&late, &lateCookie)));
    EXPECT_TRUE(FAILED(server.Unadvise(cookie)));
    EXPECT_EQ(sink.events, Texts{});
}

TYPED_TEST(PagingServerContract, AdvisedSinkHearsEveryEvent)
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

TYPED_TEST(PagingServerContract, EventHeldForTheNextCommandArrivesWhileItWaits)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    this->m_world.FireEventOnNextCommand("held");
    EXPECT_EQ(sink.events, Texts{});
    this->Send(sink, "[SignCid(SCADA1|T2)]");
    EXPECT_EQ(sink.events, Texts{"held"});
    EXPECT_EQ(sink.duringCommand, std::vector<bool>{true});
}

TYPED_TEST(PagingServerContract, UnadvisedSinkHearsNothingMore)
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

TYPED_TEST(PagingServerContract, UnknownCookieIsRefusedAndTheSinkStays)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    EXPECT_TRUE(FAILED(server.Unadvise(cookie + 1000)));
    EXPECT_EQ(this->m_world.AdvisedSinks(), 1u);
    this->m_world.FireEvent("still here");
    EXPECT_EQ(sink.events, Texts{"still here"});
}

TYPED_TEST(PagingServerContract, EachSinkHasACookieOfItsOwn)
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
    EXPECT_EQ(server.Unadvise(firstCookie), S_OK);
    this->m_world.FireEvent("second only");
    EXPECT_EQ(first.events, Texts{"both"});
    EXPECT_EQ(second.events, (Texts{"both", "second only"}));
}

TYPED_TEST(PagingServerContract, AdviseWithoutASinkFails)
{
    IPagingServer &server = this->Create();
    std::uint32_t cookie = 0;
    EXPECT_TRUE(FAILED(server.Advise(nullptr, &cookie)));
    EXPECT_EQ(this->m_world.AdvisedSinks(), 0u);
}

TYPED_TEST(PagingServerContract, ReleasedServerDeliversNoMoreEvents)
{
    IPagingServer &server = this->Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    this->m_pServer.reset();
    this->m_world.FireEvent("after release");
    EXPECT_EQ(sink.events, Texts{});
}

} // namespace
