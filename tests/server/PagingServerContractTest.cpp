// The cases of PagingServerContractCases.h run against the fake paging
// server and the D-Bus one on the real norvicaster-sim, so that the fake the
// window-logic tests rely on answers as the real server link does.
#include "server/PagingServer.h"
#include "server/dbus/BusContract.h"
#include "server/dbus/DBusPagingServerFactory.h"
#include "sim/paging/SimContract.h"
#include "tests/server/PagingServerContractCases.h"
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

using Servers = ::testing::Types<FakeServerWorld, BusServerWorld>;

class ServerName
{
public:
    template <typename T> static std::string GetName(int)
    {
        return std::is_same_v<T, FakeServerWorld> ? "Fake" : "DBus";
    }
};

} // namespace

namespace paging_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Links, PagingServerContract, Servers, ServerName);
} // namespace paging_contract
