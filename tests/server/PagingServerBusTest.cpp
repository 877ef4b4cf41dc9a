// The D-Bus paging server against the real norvicaster-sim on a bus of the
// test's own.
#include "server/NorvEvSink.h"
#include "server/ServerStatusText.h"
#include "server/dbus/BusContract.h"
#include "server/dbus/DBusPagingServer.h"
#include "server/dbus/DBusPagingServerFactory.h"
#include "sim/paging/SimContract.h"
#include "tests/server/PrivateBus.h"
#include "tests/support/NamedRows.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace {

// The main window, as far as the sink and the server link are concerned.
class CRecordingHost : public IEventSinkHost
{
public:
    // One delivered event with the circumstances of its arrival. Both flags are sampled inside
    // OnServerEvent, because neither can be worked out once the call has returned.
    struct Event
    {
        std::string strText;
        bool bOnMainThread = false;
        bool bWhileCommandWaits = false;
    };

    // Lends the pointer and keeps ownership in m_pServer; null before a successful Create and
    // after a release.
    IPagingServer *GetServer() override { return m_pServer.get(); }
    void OnServerEvent(const std::string &text) override
    {
        // Recorded before the hook runs, so an event still counts when its hook throws or releases
        // the server.
        events.push_back({text, QThread::currentThread() == QCoreApplication::instance()->thread(),
                          m_bInCommand});
        if (onEvent)
            onEvent();
    }

    // "OK" once the server answered; the reply itself is freed unread, so
    // the command gives back an empty text.
    std::string Send(const std::string &text)
    {
        m_bInCommand = true;
        // Clears the flag on both ways out: Command reports failure by throwing CComError, and a
        // flag left set would mark later events as having arrived during a command.
        struct Reset
        {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_bInCommand};
        const std::string reply = m_pServer->Command(text);
        // A non-empty reply is put into the result, so that a comparison with "OK" fails and shows
        // the text that came back.
        return reply.empty() ? "OK" : "reply kept: " + reply;
    }

    // Owns the server object that the sink and the tests reach through GetServer.
    std::unique_ptr<IPagingServer> m_pServer;
    std::vector<Event> events;
    // Optional hook, empty by default. It may throw, or disconnect the sink and reset m_pServer
    // while the event is still being handled.
    std::function<void()> onEvent;

private:
    bool m_bInCommand = false;
};

// The status of a failed command, or nullopt when it went through, so comparing with an expected
// HRESULT also fails if nothing was thrown. Exceptions other than CComError pass on to the test.
std::optional<HRESULT> CommandError(IPagingServer &server, const std::string &text)
{
    try {
        server.Command(text);
    } catch (const CComError &error) {
        return error.Error();
    }
    return std::nullopt;
}

// How a command failed: not at all (nullopt), or its failure.
std::optional<CommandFailure> CommandFailureOf(IPagingServer &server, const std::string &text)
{
    try {
        server.Command(text);
    } catch (const CComError &error) {
        return error.Failure();
    }
    return std::nullopt;
}

// Lets the bus and the event loop run until the link knows what became of
// the command that ran out, or the time is up.
LateAnswer AwaitLateAnswer(IPagingServer &server, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // A final answer is handed out only once and later reads give Unknown, so the loop keeps the
    // value it read and stops at the first one that is not Awaited. If the time runs out first,
    // the result is Awaited.
    LateAnswer answer = server.LastRunOutCommand();
    while (answer == LateAnswer::Awaited && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as nothing is pending, so without this pause the loop
        // would spin until the answer comes.
        QThread::msleep(20);
        answer = server.LastRunOutCommand();
    }
    return answer;
}

// Gives each test a bus of its own, but no simulator: the tests start it themselves, because they
// differ in its arguments and some need it absent. The server object, the sink and the host live
// in this process and the simulator in another, so commands and events really cross the bus.
class PagingServerBusTest : public ::testing::Test
{
protected:
    void SetUp() override { StartBus({}); }

    void TearDown() override
    {
        // The server object goes first, while the bus it talks over and the simulator are still
        // there; the bus itself goes last.
        m_host.m_pServer.reset();
        if (m_pBus) {
            // A crash or a sanitizer report in the simulator shows here.
            const bool clean = m_pBus->StopSim();
            // A simulator that a test killed on purpose cannot end cleanly, so for those tests
            // m_bSimKilled excuses the result. Otherwise the simulator's output is printed with
            // the failure.
            EXPECT_TRUE(clean || m_bSimKilled) << m_pBus->SimOutput().toStdString();
        }
        m_pBus.reset();
    }

    // Options such as the service directory and the start timeout are fixed when the bus starts,
    // so a fixture that needs others calls this from its own SetUp instead of changing them later.
    void StartBus(const PrivateBusOptions &options)
    {
        m_host.m_pServer.reset();
        m_pBus = std::make_unique<CPrivateBus>(options);
        // Both assertions leave only StartBus, but as it runs from SetUp, GoogleTest then skips
        // the test body and goes on to TearDown.
        ASSERT_TRUE(m_pBus->IsRunning()) << m_pBus->Error().toStdString();
        m_connection = m_pBus->Connect();
        ASSERT_TRUE(m_connection.isConnected());
    }

    HRESULT Create(DBusServerTimeouts timeouts = {})
    {
        // The factory lives only for this call, while the server object it makes stays in the
        // host. On failure the status is returned and the host's pointer is expected to be null.
        CDBusPagingServerFactory factory(m_connection, timeouts);
        return factory.Create(m_host.m_pServer);
    }

    // Starts the simulator and creates the server object on it.
    void CreateWithSim(const QStringList &simArguments = {}, DBusServerTimeouts timeouts = {})
    {
        // StartSim gives back an empty string when the simulator did not come up. It has to run
        // before Create, as no activation file is set up here that could start it on demand.
        ASSERT_FALSE(m_pBus->StartSim(simArguments).isEmpty()) << m_pBus->SimOutput().toStdString();
        ASSERT_EQ(Create(timeouts), S_OK);
        ASSERT_NE(m_host.m_pServer, nullptr);
    }

    // Asks the simulator for one of its lists ("Commands", "Sinks", "Calls") through its control
    // interface. These queries are not commands to the paging server, so they do not show up in
    // "Commands" themselves.
    QStringList SimList(const char *method)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(NorvicasterBus::kService), QLatin1String(NorvicasterSim::kControlPath),
            QLatin1String(NorvicasterSim::kControlInterface), QLatin1String(method));
        const QDBusMessage reply = m_connection.call(call, QDBus::BlockWithGui, 5000);
        return reply.arguments().value(0).toStringList();
    }

    // The bus path of the one sink the simulator knows.
    QString AdvisedSinkPath()
    {
        const QStringList sinks = SimList("Sinks");
        // An entry's fields are separated by spaces: the cookie is field 0 and the path starts at
        // field 2. With no sink or several the result is empty, because the path would not be
        // unique.
        return sinks.size() == 1 ? sinks.first().section(QLatin1Char(' '), 2) : QString();
    }

    // Runs the simulator's command line to its end as a further process, the way an operator
    // would, and returns its exit code and both outputs.
    SimRun Sim(const QStringList &arguments) { return m_pBus->RunSim(arguments); }

    std::unique_ptr<CPrivateBus> m_pBus;
    // QDBusConnection has no default constructor, so it starts under a name that stands for no
    // connection until StartBus replaces it.
    QDBusConnection m_connection{QStringLiteral("not connected")};
    CRecordingHost m_host;
    // Declared after m_host, whose address Connect receives: members are destroyed in reverse
    // order, so the sink goes before the host it points to.
    CNorvEvSink m_sink;
    // To be set before a test kills the simulator, so that TearDown accepts the unclean end.
    bool m_bSimKilled = false;
};

// --- creation ---------------------------------------------------------------

TEST(PagingServerCreation, NoSessionBus)
{
    // The socket path does not exist, so the connection is never made. The factory must notice
    // that before it looks for a server, and it answers with a status different from the one for a
    // missing server.
    const QDBusConnection connection = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/quorvel-test-bus"), QStringLiteral("quorvel-no-bus"));
    CDBusPagingServerFactory factory(connection);
    std::unique_ptr<IPagingServer> server;
    EXPECT_EQ(factory.Create(server), CO_E_NOTINITIALIZED);
    EXPECT_EQ(server, nullptr);
    // Qt keeps connections in a table by name for the whole process; this takes the entry out
    // again.
    QDBusConnection::disconnectFromBus(QStringLiteral("quorvel-no-bus"));
}

TEST_F(PagingServerBusTest, WithoutServerTheStatusLineNamesTheStatus)
{
    const HRESULT hr = Create();
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(m_host.m_pServer, nullptr);
    // The status line carries the number in hexadecimal, 0x80040154 for REGDB_E_CLASSNOTREG,
    // followed by its text.
    EXPECT_EQ(FormatServerNotFound(hr), "Norvicaster nicht gefunden (0x80040154) Klasse nicht registriert");
}

// One way in which creating the server can end. The rows vary what the bus can start, what already
// runs and who loses patience first.
struct CreationCase
{
    const char *name;
    // Exec line of an activation file in the bus's own directory; "" none.
    const char *activationExec;
    bool useBuiltActivation;
    // Arguments of a simulator started beforehand; nullptr: none.
    std::optional<QStringList> simArguments;
    // Two separate limits apply to an activation: the bus's own and the one of our call. A row
    // sets one to 300 ms and leaves the other at 10000 ms to choose which side gives up.
    int busStartTimeoutMs;
    int ourActivationTimeoutMs;
    HRESULT expected;
};

void PrintTo(const CreationCase &row, std::ostream *out)
{
    *out << row.name;
}

class PagingServerCreationTest : public PagingServerBusTest,
                                 public ::testing::WithParamInterface<CreationCase>
{
protected:
    // Replaces the base SetUp instead of extending it, since the row's timeout and service
    // directory have to be known before the bus starts.
    void SetUp() override
    {
        const CreationCase &row = GetParam();
        PrivateBusOptions options;
        options.nServiceStartTimeoutMs = row.busStartTimeoutMs;
        if (row.useBuiltActivation)
            options.strExtraServiceDir = CPrivateBus::BuiltServiceDirectory();
        StartBus(options);
    }
};

TEST_P(PagingServerCreationTest, GivesTheStatusOfTheStepThatFailed)
{
    const CreationCase &row = GetParam();
    if (*row.activationExec != '\0')
        m_pBus->AddServerActivation(QString::fromUtf8(row.activationExec));
    // An empty list still starts a simulator, only without arguments (row ServerRunning); nullopt
    // starts none.
    if (row.simArguments) {
        ASSERT_FALSE(m_pBus->StartSim(*row.simArguments).isEmpty());
    }
    DBusServerTimeouts timeouts;
    timeouts.activationMs = row.ourActivationTimeoutMs;
    EXPECT_EQ(Create(timeouts), row.expected);
    // The pointer has to be set exactly when the status is a success, so a failed step leaves no
    // half-made server behind.
    EXPECT_EQ(m_host.m_pServer != nullptr, SUCCEEDED(row.expected));
    if (m_host.m_pServer) {
        // A success status is not enough: the new object must also carry a command to the server,
        // including one that the bus itself started.
        EXPECT_EQ(m_host.Send("[exit()]"), "OK");
    }
}

// In BusGivesUpOnActivation and WeGiveUpOnActivation the started program sleeps for 3 s and never
// takes the name. The 300 ms limit ends the wait first, once on the bus's side and once on ours,
// and both must give the same status.
const CreationCase kCreationCases[] = {
    {"NameNotOwnedNotActivatable", "", false, std::nullopt, 10000, 10000, REGDB_E_CLASSNOTREG},
    {"ActivatedProgramFails", "/bin/false", false, std::nullopt, 10000, 10000,
     CO_E_SERVER_EXEC_FAILURE},
    {"BusGivesUpOnActivation", "/bin/sleep 3", false, std::nullopt, 300, 10000,
     CO_E_SERVER_EXEC_FAILURE},
    {"WeGiveUpOnActivation", "/bin/sleep 3", false, std::nullopt, 10000, 300,
     CO_E_SERVER_EXEC_FAILURE},
    {"ObjectLacksTheInterface", "", false, QStringList{QStringLiteral("--bare")}, 10000, 10000,
     E_NOINTERFACE},
    {"ServerRunning", "", false, QStringList{}, 10000, 10000, S_OK},
    {"ServerStartedByTheBuiltActivationFile", "", true, std::nullopt, 10000, 10000, S_OK},
};

INSTANTIATE_TEST_SUITE_P(Creation, PagingServerCreationTest, ::testing::ValuesIn(kCreationCases),
                         named_rows::RowName());

// --- command texts ----------------------------------------------------------

struct CommandTextCase
{
    const char *name;
    // Held as std::string so that it can contain a NUL. ExitCutAtNul passes the length 17 (8 + 1 +
    // 8 bytes), as the literal alone would end at the NUL; only the first 8 bytes are to arrive.
    std::string sent;
    // What the simulator must have got, in UTF-8. A text that is already valid UTF-8 is unchanged,
    // while Windows-1252 bytes are converted: FC becomes C3 BC and 80 becomes E2 82 AC.
    std::string received;
};

void PrintTo(const CommandTextCase &row, std::ostream *out)
{
    *out << row.name;
}

class PagingServerCommandTextTest : public PagingServerBusTest,
                                    public ::testing::WithParamInterface<CommandTextCase>
{
};

TEST_P(PagingServerCommandTextTest, ArrivesByteExact)
{
    CreateWithSim();
    EXPECT_EQ(m_host.Send(GetParam().sent), "OK");
    const QStringList commands = SimList("Commands");
    // Exactly one entry: a text with quotes, commas or a NUL must not turn into several commands.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.first().toUtf8().toStdString(), GetParam().received);
}

// clang-format off
const CommandTextCase kCommandTextCases[] = {
    {"Send2Ascii", R"([send2("Halle 1","Pumpe aus","",2,"Quorvel","SCADA1|P1",)])",
     R"([send2("Halle 1","Pumpe aus","",2,"Quorvel","SCADA1|P1",)])"},
    {"Send2Utf8Umlauts", "[send2(\"K\xC3\xBChlung\",\"Gr\xC3\xB6\xC3\x9F" "e \xC3\xBC" "berschritten\",\"\",3,\"Quorvel\",\"SCADA1|T\xC3\x84\",)]",
     "[send2(\"K\xC3\xBChlung\",\"Gr\xC3\xB6\xC3\x9F" "e \xC3\xBC" "berschritten\",\"\",3,\"Quorvel\",\"SCADA1|T\xC3\x84\",)]"},
    {"Send2Cp1252Umlauts", "[send2(\"K\xFChlung\",\"Temperatur \x80 \xE4\",\"\",1,\"Quorvel\",\"SCADA1|T1\",)]",
     "[send2(\"K\xC3\xBChlung\",\"Temperatur \xE2\x82\xAC \xC3\xA4\",\"\",1,\"Quorvel\",\"SCADA1|T1\",)]"},
    {"SignCidWithQuotesAndCommas", R"([SignCid("N,1"|T)])", R"([SignCid("N,1"|T)])"},
    {"ExitCutAtNul", std::string("[exit()]\0[exit()]", 17), "[exit()]"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Texts, PagingServerCommandTextTest, ::testing::ValuesIn(kCommandTextCases),
                         named_rows::RowName());

TEST_F(PagingServerBusTest, SimulatorReportsEachCommandOnOneLine)
{
    CreateWithSim();
    // The text holds a real line break. The simulator's output must show it as a backslash and an
    // n to stay on one line, while the "Calls" list below keeps the break itself.
    m_host.Send("[send2(\"Halle\",\"K\xC3\xBChler\nl\xC3\xA4uft\",\"\",2,\"Quorvel\",\"SCADA1|T1\",)]");
    m_host.Send("[AbortCid(SCADA1|T1)]");
    m_host.Send("[SignCid(SCADA1|T9)]");
    // The simulator does not know send3. It must refuse it with an error, not ignore it, and still
    // take the exit that follows.
    EXPECT_EQ(CommandError(*m_host.m_pServer, "[send3()]"), E_FAIL);
    m_host.Send("[exit()]");
    const QString output = m_pBus->SimOutput();
    EXPECT_TRUE(output.contains(QStringLiteral(
        "send2 SCADA1|T1 -> open: area \"Halle\", priority 2, sender \"Quorvel\", text \"Kühler\\nläuft\"\n")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("AbortCid SCADA1|T1 -> aborted\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("SignCid SCADA1|T9 -> unknown call\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("unknown command")));
    EXPECT_TRUE(output.contains(QStringLiteral("exit() from ")));
    EXPECT_EQ(SimList("Calls"),
              QStringList{QStringLiteral("SCADA1|T1 aborted (area \"Halle\", priority 2, \"Kühler\nläuft\")")});
}

// --- shut-down --------------------------------------------------------------

TEST_F(PagingServerBusTest, ShutDownSendsExitLastAndRevokesBeforeRelease)
{
    // Checks the order of an orderly end: exit command, revoking the sink, releasing the server.
    // Each step needs the one after it still undone, as Disconnect reaches the server through the
    // object that the host holds.
    CreateWithSim();
    m_sink.Connect(&m_host);
    ASSERT_TRUE(m_sink.IsConnected());
    ASSERT_EQ(SimList("Sinks").size(), 1);
    m_host.Send(R"([send2("A","Text","",1,"Quorvel","SCADA1|T1",)])");

    m_host.Send("[exit()]");
    m_sink.Disconnect();
    EXPECT_FALSE(m_sink.IsConnected());
    // Revoked while the server object is still held.
    EXPECT_TRUE(SimList("Sinks").isEmpty());
    // Revoking the sink is not a command, so exit stays the last entry even though Disconnect
    // talked to the server after it.
    EXPECT_EQ(SimList("Commands").last(), QStringLiteral("[exit()]"));
    m_host.m_pServer.reset();

    const QString output = m_pBus->SimOutput();
    EXPECT_LT(output.indexOf(QStringLiteral("exit() from")), output.indexOf(QStringLiteral("unadvise from")));
    // An acknowledgement after the revocation finds nobody to tell, and therefore the host has no
    // event at the end.
    const SimRun ack = Sim({QStringLiteral("ack"), QStringLiteral("SCADA1|T1")});
    EXPECT_TRUE(ack.strOut.contains(QStringLiteral("no sink is advised")));
    EXPECT_TRUE(m_host.events.empty());
}

TEST_F(PagingServerBusTest, ShutDownStillRunsWhenTheServerIsGone)
{
    CreateWithSim();
    m_sink.Connect(&m_host);
    ASSERT_TRUE(m_sink.IsConnected());
    ASSERT_EQ(Sim({QStringLiteral("quit")}).nExitCode, 0);
    // The quit call may return before the process has ended; the checks below need the simulator
    // to be off the bus.
    ASSERT_TRUE(m_pBus->WaitForSimEnd());

    EXPECT_EQ(CommandError(*m_host.m_pServer, "[exit()]"), RPC_E_DISCONNECTED);
    // Must come through without an exception and leave the sink unconnected, although there is no
    // server left to revoke it.
    m_sink.Disconnect();
    EXPECT_FALSE(m_sink.IsConnected());
    m_host.m_pServer.reset();
}

TEST_F(PagingServerBusTest, AServerThatLeftStaysGoneEvenWhenAnotherTakesTheName)
{
    CreateWithSim();
    // Owner is asked of the concrete class, so the cast relies on the factory having made a
    // CDBusPagingServer.
    const QString first = static_cast<CDBusPagingServer &>(*m_host.m_pServer).Owner();
    ASSERT_EQ(Sim({QStringLiteral("quit")}).nExitCode, 0);
    ASSERT_TRUE(m_pBus->WaitForSimEnd());
    // The second simulator takes the same well-known name on the same bus. The old server object
    // must stay tied to the process it was created for, so neither its command nor its sink may
    // reach the newcomer.
    ASSERT_FALSE(m_pBus->StartSim().isEmpty());

    EXPECT_EQ(CommandError(*m_host.m_pServer, "[exit()]"), RPC_E_DISCONNECTED);
    m_sink.Connect(&m_host);
    EXPECT_FALSE(m_sink.IsConnected());
    EXPECT_TRUE(SimList("Commands").isEmpty());
    EXPECT_TRUE(SimList("Sinks").isEmpty());
    EXPECT_FALSE(first.isEmpty());
}

// --- failing and hanging commands -------------------------------------------

TEST_F(PagingServerBusTest, FailingCommandIsAComErrorAndTheNextOneWorks)
{
    CreateWithSim({QStringLiteral("--fail")});
    // Caught here instead of through CommandError because the message is checked too: it must
    // contain the D-Bus error name.
    try {
        m_host.Send("[SignCid(SCADA1|T1)]");
        ADD_FAILURE() << "the command did not fail";
    } catch (const CComError &error) {
        EXPECT_EQ(error.Error(), E_FAIL);
        EXPECT_NE(std::string(error.what()).find("com.norvicaster.Error.Failed"), std::string::npos);
    }
    // Failing is switched off in the running simulator, so the same server object is used again: a
    // refused command must not spoil the link.
    ASSERT_EQ(Sim({QStringLiteral("fail"), QStringLiteral("off")}).nExitCode, 0);
    EXPECT_EQ(m_host.Send("[SignCid(SCADA1|T1)]"), "OK");
}

TEST_F(PagingServerBusTest, HangingCommandMayHaveRunAndHoldsBackTheNextOnes)
{
    DBusServerTimeouts timeouts;
    // The simulator holds its answer for 600000 ms, so the 1000 ms limit always runs out first and
    // the answer stays outstanding for the rest of the test.
    timeouts.commandMs = 1000;
    CreateWithSim({QStringLiteral("--delay"), QStringLiteral("600000")}, timeouts);
    // Sent, but no answer in time: it may have run (no refusal).
    EXPECT_EQ(CommandFailureOf(*m_host.m_pServer, "[SignCid(SCADA1|T1)]"),
              CommandFailure::MayHaveRun);
    // While it is still inside the server, nothing more is sent.
    ASSERT_EQ(Sim({QStringLiteral("delay"), QStringLiteral("0")}).nExitCode, 0);
    // The delay is now 0, so a command that was sent would be answered at once. T2 is still held
    // back, because the answer to T1 is outstanding, and the failure has to say that it never
    // left.
    try {
        m_host.m_pServer->Command("[SignCid(SCADA1|T2)]");
        ADD_FAILURE() << "the command went out";
    } catch (const CComError &error) {
        EXPECT_EQ(error.Error(), RPC_E_CALL_CANCELED);
        EXPECT_EQ(error.Failure(), CommandFailure::NotSent);
    }
    EXPECT_EQ(m_host.m_pServer->LastRunOutCommand(), LateAnswer::Awaited);
    // The simulator lists a command when it arrives, not when it answers. T1 alone in the list
    // therefore proves that T1 got there and T2 did not.
    EXPECT_EQ(SimList("Commands"), QStringList{QStringLiteral("[SignCid(SCADA1|T1)]")});
}

TEST_F(PagingServerBusTest, ALateAnswerSaysTheCommandWasTakenAndTheNextOnesGoOut)
{
    DBusServerTimeouts timeouts;
    timeouts.commandMs = 3000;
    // The shorter limit that applies once a command has run out. The first answer takes 1000 ms
    // and fits the normal 3000 ms.
    timeouts.unresponsiveMs = 300;
    CreateWithSim({QStringLiteral("--delay"), QStringLiteral("1000")}, timeouts);
    // A slow server that answers is waited for.
    EXPECT_EQ(m_host.Send("[SignCid(SCADA1|T1)]"), "OK");

    ASSERT_EQ(Sim({QStringLiteral("delay"), QStringLiteral("3500")}).nExitCode, 0);
    // 3500 ms is longer than the 3000 ms limit, so T2 runs out and its answer follows about 500 ms
    // later, well within the 5000 ms waited below.
    EXPECT_EQ(CommandFailureOf(*m_host.m_pServer, "[SignCid(SCADA1|T2)]"),
              CommandFailure::MayHaveRun);
    EXPECT_EQ(AwaitLateAnswer(*m_host.m_pServer, 5000), LateAnswer::Taken);
    // Told once.
    EXPECT_EQ(m_host.m_pServer->LastRunOutCommand(), LateAnswer::Unknown);
    // The same slow answer is now waited for only briefly...
    ASSERT_EQ(Sim({QStringLiteral("delay"), QStringLiteral("1000")}).nExitCode, 0);
    // The same 1000 ms that was fast enough for T1 now exceeds the 300 ms limit; the late answer
    // comes about 700 ms afterwards.
    EXPECT_EQ(CommandFailureOf(*m_host.m_pServer, "[SignCid(SCADA1|T3)]"),
              CommandFailure::MayHaveRun);
    EXPECT_EQ(AwaitLateAnswer(*m_host.m_pServer, 5000), LateAnswer::Taken);
    // ...until a command is answered in time again.
    ASSERT_EQ(Sim({QStringLiteral("delay"), QStringLiteral("0")}).nExitCode, 0);
    // An immediate answer fits even the 300 ms and brings the normal limit back, which T5 proves
    // with its 1000 ms.
    EXPECT_EQ(m_host.Send("[SignCid(SCADA1|T4)]"), "OK");
    ASSERT_EQ(Sim({QStringLiteral("delay"), QStringLiteral("1000")}).nExitCode, 0);
    EXPECT_EQ(m_host.Send("[SignCid(SCADA1|T5)]"), "OK");
    // Every command went out, also the two that ran out, because each late answer was awaited
    // before the next was sent.
    EXPECT_EQ(SimList("Commands").size(), 5);
}

TEST_F(PagingServerBusTest, StoppedServerTakesNothingMoreAndItsReplacementGetsTheCommands)
{
    DBusServerTimeouts timeouts;
    timeouts.commandMs = 500;
    CreateWithSim({}, timeouts);
    EXPECT_EQ(m_host.Send("[SignCid(SCADA1|T1)]"), "OK");
    // Stopped, not gone: the bus still has it as the owner.
    ASSERT_EQ(::kill(static_cast<pid_t>(m_pBus->Sim()->processId()), SIGSTOP), 0);
    // A stopped process keeps its bus connection, so T2 is sent and runs out after 500 ms. T3 is
    // then refused without being sent, since T2 is still unanswered.
    EXPECT_EQ(CommandFailureOf(*m_host.m_pServer, "[SignCid(SCADA1|T2)]"),
              CommandFailure::MayHaveRun);
    EXPECT_EQ(CommandFailureOf(*m_host.m_pServer, "[SignCid(SCADA1|T3)]"), CommandFailure::NotSent);
    // Ended while stopped: what ran out is not known to have been taken.
    m_bSimKilled = true;
    // SIGKILL also ends a stopped process. The owner leaves the bus and the wait for T2 ends
    // without an answer, which must read as Unknown and not as Taken.
    m_pBus->Sim()->kill();
    m_pBus->Sim()->waitForFinished(5000);
    EXPECT_EQ(AwaitLateAnswer(*m_host.m_pServer, 5000), LateAnswer::Unknown);
    try {
        m_host.m_pServer->Command("[SignCid(SCADA1|T2)]");
        ADD_FAILURE() << "the command went out";
    } catch (const CComError &error) {
        // With the owner gone the status changes from a held-back call to a disconnected one,
        // again marked as not sent.
        EXPECT_EQ(error.Error(), RPC_E_DISCONNECTED);
        EXPECT_EQ(error.Failure(), CommandFailure::NotSent);
    }
}

TEST_F(PagingServerBusTest, ServerDyingDuringACommandIsDisconnected)
{
    CreateWithSim({QStringLiteral("--delay"), QStringLiteral("600000")});
    // Runs inside the command's wait.
    m_bSimKilled = true;
    // The timer fires only when events are processed, which first happens while Command waits.
    // With an answer due in ten minutes, the kill is sure to hit an unanswered command.
    QTimer::singleShot(0, m_pBus->Sim(), [this] { m_pBus->Sim()->kill(); });
    // The wait has to end with the loss of the server, not with a timeout.
    EXPECT_EQ(CommandError(*m_host.m_pServer, "[exit()]"), RPC_E_DISCONNECTED);
}

// --- events -----------------------------------------------------------------

TEST_F(PagingServerBusTest, OperatorAckFromAnotherProcessReachesTheSink)
{
    CreateWithSim();
    m_sink.Connect(&m_host);
    ASSERT_TRUE(m_sink.IsConnected());
    // Opens the call on the simulator's side, so that its list can show it as signed at the end.
    m_host.Send(R"([send2("A","Text","",1,"Quorvel","SCADA1|T1",)])");

    const SimRun ack = Sim({QStringLiteral("ack"), QStringLiteral("SCADA1|T1"), QStringLiteral("--by"),
                            QStringLiteral("Smith")});
    EXPECT_EQ(ack.nExitCode, 0) << ack.strErr.toStdString();
    // The 0 is the sink's own result, passed back through the simulator: the event was handled in
    // this process while Sim waited for the other one.
    EXPECT_TRUE(ack.strOut.contains(QStringLiteral("answered 0"))) << ack.strOut.toStdString();
    ASSERT_EQ(m_host.events.size(), 1u);
    // No --at is given, so the time is not known beforehand and the pattern accepts any two pairs
    // of digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"re(^\[CallSigned\("Smith","\d\d:\d\d","SCADA1\|T1"\)\]$)re"))
                    .match(QString::fromStdString(m_host.events[0].strText))
                    .hasMatch())
        << m_host.events[0].strText;
    EXPECT_TRUE(m_host.events[0].bOnMainThread);
    EXPECT_TRUE(SimList("Calls").first().startsWith(QStringLiteral("SCADA1|T1 signed")));
}

TEST_F(PagingServerBusTest, EventWhileACommandWaitsIsHandledOnTheMainThread)
{
    CreateWithSim();
    m_sink.Connect(&m_host);
    ASSERT_TRUE(m_sink.IsConnected());
    // With --on-next-command the simulator keeps the event back until a command arrives and
    // delivers it before answering. The fixed time makes the exact text predictable.
    const SimRun held = Sim({QStringLiteral("ack"), QStringLiteral("SCADA1|T1"), QStringLiteral("--by"),
                             QStringLiteral("Smith"), QStringLiteral("--at"), QStringLiteral("12:00"),
                             QStringLiteral("--on-next-command")});
    ASSERT_EQ(held.nExitCode, 0) << held.strErr.toStdString();
    EXPECT_TRUE(m_host.events.empty());

    // The event must be handled inside this call. If the waiting command did not serve incoming
    // calls, the two sides would wait for each other.
    EXPECT_EQ(m_host.Send("[SignCid(SCADA1|T2)]"), "OK");
    ASSERT_EQ(m_host.events.size(), 1u);
    EXPECT_EQ(m_host.events[0].strText, R"([CallSigned("Smith","12:00","SCADA1|T1")])");
    EXPECT_TRUE(m_host.events[0].bWhileCommandWaits);
    EXPECT_TRUE(m_host.events[0].bOnMainThread);
}

TEST_F(PagingServerBusTest, ForeignCallerIsRefusedAndNothingHappens)
{
    CreateWithSim();
    m_sink.Connect(&m_host);
    const QString path = AdvisedSinkPath();
    ASSERT_FALSE(path.isEmpty());

    // A second connection to the same bus has a unique name of its own, so to the sink it is a
    // different caller than the server.
    QDBusConnection intruder = m_pBus->Connect();
    QDBusMessage forged = QDBusMessage::createMethodCall(
        m_connection.baseService(), path, QLatin1String(NorvicasterBus::kEventsInterface),
        QStringLiteral("HandleEvent"));
    forged << QStringLiteral(R"([CallSigned("Mallory","12:00","SCADA1|T1")])");
    // Caller and receiver share this thread. BlockWithGui keeps events running during the wait; a
    // plain blocking call would leave the sink no chance to answer.
    const QDBusMessage refused = intruder.call(forged, QDBus::BlockWithGui, 5000);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    // Only HandleEvent is on the bus: the object's other slots are not.
    QDBusMessage other = QDBusMessage::createMethodCall(m_connection.baseService(), path,
                                                        QString(), QStringLiteral("deleteLater"));
    // deleteLater is a slot that every QObject has. Sent without an interface name, it would be
    // found if the object's slots were exported as a whole.
    EXPECT_EQ(intruder.call(other, QDBus::BlockWithGui, 5000).type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(m_host.events.empty());

    // The server itself still gets through.
    const SimRun event = Sim({QStringLiteral("event"), QStringLiteral("hello")});
    EXPECT_TRUE(event.strOut.contains(QStringLiteral("answered 0"))) << event.strOut.toStdString();
    ASSERT_EQ(m_host.events.size(), 1u);
    EXPECT_EQ(m_host.events[0].strText, "hello");
}

TEST_F(PagingServerBusTest, FailingEventHandlerIsContained)
{
    CreateWithSim();
    m_sink.Connect(&m_host);
    // The exception must stop at the sink and travel to the simulator as an error reply, not
    // unwind through Qt's event handling.
    m_host.onEvent = [] { throw std::runtime_error("handler failed"); };
    const SimRun event = Sim({QStringLiteral("event"), QStringLiteral("boom")});
    EXPECT_TRUE(event.strOut.contains(QStringLiteral("org.freedesktop.DBus.Error.Failed")))
        << event.strOut.toStdString();
    m_host.onEvent = nullptr;
    // After the failed event the link has to work as before.
    EXPECT_EQ(m_host.Send("[exit()]"), "OK");
}

struct ChangeInsideEventCase
{
    const char *name;
    // Whether the host also lets go of the server object after disconnecting, both inside the
    // event.
    bool releaseServer;
};

void PrintTo(const ChangeInsideEventCase &row, std::ostream *out)
{
    *out << row.name;
}

class PagingServerChangeInsideEventTest : public PagingServerBusTest,
                                          public ::testing::WithParamInterface<ChangeInsideEventCase>
{
};

// The window may revoke or release while one of its events is being handled;
// the sink object behind that event must outlive it.
TEST_P(PagingServerChangeInsideEventTest, SinkOutlivesItsOwnCall)
{
    CreateWithSim();
    m_sink.Connect(&m_host);
    ASSERT_TRUE(m_sink.IsConnected());
    // Runs below the sink object's own HandleEvent call, with that object still on the stack, so
    // neither step may delete it at once.
    m_host.onEvent = [this] {
        m_sink.Disconnect();
        if (GetParam().releaseServer)
            m_host.m_pServer.reset();
    };
    const SimRun event = Sim({QStringLiteral("event"), QStringLiteral("last")});
    // The reply to the event must still go out, although the sink was revoked before its handler
    // returned.
    EXPECT_TRUE(event.strOut.contains(QStringLiteral("answered 0"))) << event.strOut.toStdString();
    EXPECT_EQ(m_host.events.size(), 1u);
    EXPECT_TRUE(SimList("Sinks").isEmpty());
    // Objects handed to deleteLater normally wait for the event loop; this deletes them now, while
    // the bus still runs, so that a mistake in their lifetime shows within this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const ChangeInsideEventCase kChangeInsideEventCases[] = {
    {"Disconnect", false},
    {"DisconnectAndRelease", true},
};

INSTANTIATE_TEST_SUITE_P(Changes, PagingServerChangeInsideEventTest,
                         ::testing::ValuesIn(kChangeInsideEventCases), named_rows::RowName());

// --- the simulator's control side ---------------------------------------------

TEST_F(PagingServerBusTest, SimulatorRefusesUnadviseFromAnotherClient)
{
    CreateWithSim();
    m_sink.Connect(&m_host);
    // The first field of the entry is the cookie that the server gave out for this sink.
    const QString cookie = SimList("Sinks").value(0).section(QLatin1Char(' '), 0, 0);
    QDBusConnection other = m_pBus->Connect();
    QDBusMessage unadvise = QDBusMessage::createMethodCall(
        QLatin1String(NorvicasterBus::kService), QLatin1String(NorvicasterBus::kServerPath),
        QLatin1String(NorvicasterBus::kServerInterface), QStringLiteral("Unadvise"));
    // The cookie is the right one and sent as an unsigned number, so the refusal can only come
    // from the caller being another client. The sink must stay advised.
    unadvise << cookie.toUInt();
    EXPECT_EQ(other.call(unadvise, QDBus::BlockWithGui, 5000).errorName(),
              QLatin1String(NorvicasterSim::kErrorNoConnection));
    EXPECT_EQ(SimList("Sinks").size(), 1);
}

TEST_F(PagingServerBusTest, SimulatorCommandLineExplainsItsErrors)
{
    // No simulator has been started yet, so the tool has to fail with exit code 1 and say why on
    // its error output.
    const SimRun none = Sim({QStringLiteral("calls")});
    EXPECT_EQ(none.nExitCode, 1);
    EXPECT_TRUE(none.strErr.contains(QStringLiteral("no norvicaster-sim is running"))) << none.strErr.toStdString();

    ASSERT_FALSE(m_pBus->StartSim().isEmpty());
    const SimRun badTime = Sim({QStringLiteral("ack"), QStringLiteral("SCADA1|T1"), QStringLiteral("--at"),
                                QStringLiteral("25:99")});
    EXPECT_EQ(badTime.nExitCode, 1);
    EXPECT_TRUE(badTime.strErr.contains(QStringLiteral("HH:MM")));
    // The name goes between quotes in the event text, as in CallSigned("Smith",...), so a quote
    // inside it would break the arguments apart.
    const SimRun quoted = Sim({QStringLiteral("ack"), QStringLiteral("SCADA1|T1"), QStringLiteral("--by"),
                               QStringLiteral("a\"b")});
    EXPECT_EQ(quoted.nExitCode, 1);
    EXPECT_TRUE(quoted.strErr.contains(QStringLiteral("quotes")));
    // A second server on the same bus cannot have the name and must end with an error instead of
    // waiting for it.
    const SimRun second = m_pBus->RunSim({QStringLiteral("serve")});
    EXPECT_EQ(second.nExitCode, 1);
    EXPECT_TRUE(second.strErr.contains(QStringLiteral("already owned"))) << second.strErr.toStdString();
}

} // namespace
