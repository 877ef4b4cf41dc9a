// The COM link as the window uses it, against the real simulator started by
// COM: creation and its status line, byte-exact commands, events on the
// user-interface thread (inside a command and inside a nested message
// loop), the sink revoked at shut-down, a server that has gone made anew,
// and identifiers named by the profile.
#include "server/NorvEvSink.h"
#include "server/ServerStatusText.h"
#include "server/com/ComPagingServerFactory.h"
#include "tests/support/NamedRows.h"
#include "tests/windows/com/ComTestFixture.h"

#include <fstream>

namespace {

using Texts = std::vector<std::string>;

std::string Utf8FromAnsi(const std::string &text)
{
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideSize);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

class ComPagingServerTest : public ComServerTest
{
protected:
    IPagingServer &Create()
    {
        EXPECT_EQ(m_factory.Create(m_pServer), S_OK);
        if (!m_pServer)
            throw std::runtime_error("no server");
        return *m_pServer;
    }

    CComPagingServerFactory m_factory{DefaultNorvicasterIds()};
};

TEST_F(ComPagingServerTest, UnregisteredClassShowsItsStatusAndTheSystemsText)
{
    NorvicasterIds ids = DefaultNorvicasterIds();
    ids.clsid = {0x6c1f3b52, 0x0d4e, 0x4b9a, {0x9f, 0x31, 0x52, 0x7a, 0x44, 0x10, 0xe2, 0x9d}};
    CComPagingServerFactory factory(ids);
    std::unique_ptr<IPagingServer> server;
    const HRESULT hr = factory.Create(server);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    const std::string start = "Norvicaster nicht gefunden (0x80040154) ";
    const std::string text = FormatServerNotFound(hr);
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_GT(text.size(), start.size()) << "no message text for the status";
}

TEST_F(ComPagingServerTest, Send2ReachesTheServerByteForByte)
{
    IPagingServer &server = Create();
    // Windows-1252 letters beyond ASCII: ä, ü, ß, the euro sign.
    const std::string text = "Kessel \xE4 \xFC\xDF\x80 \"hei\xDF\", 5 \xB0" "C";
    const std::string command =
        "[send2(\"Halle 1\",\"" + text + "\",\"\",3,\"Quorvel\",\"SCADA1|T\xC4" "1\",)]";
    EXPECT_EQ(server.Command(command), "");
    // What the server printed, back in the ANSI code page, is what was sent.
    EXPECT_EQ(SimList("commands"), Texts{command});
    // Its log holds the same characters (in UTF-8).
    EXPECT_EQ(LogLines(m_strLog, "send2 "),
              Texts{Utf8FromAnsi("send2 SCADA1|T\xC4" "1 -> open: area \"Halle 1\", priority 3, sender \"Quorvel\", text \""
                                 + text + "\"")});
}

TEST_F(ComPagingServerTest, EventFiredWhileCommandWaitsArrivesOnThisThreadBeforeItReturns)
{
    IPagingServer &server = Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    Sim({"ack", "SCADA1|T1", "--by", "Smith", "--at", "12:00", "--on-next-command"});
    sink.commandWaits = true;
    server.Command("[SignCid(SCADA1|T2)]");
    sink.commandWaits = false;
    EXPECT_EQ(sink.events, Texts{"[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]"});
    EXPECT_EQ(sink.duringCommand, std::vector<bool>{true});
    EXPECT_EQ(sink.threads, std::vector<DWORD>{GetCurrentThreadId()});
}

// A message box or the queue dialog runs a loop of its own; events must get
// through it. A plain loop of GetMessage stands in for it.
TEST_F(ComPagingServerTest, EventArrivesThroughANestedMessageLoop)
{
    IPagingServer &server = Create();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    HANDLE operatorProcess = StartSim({"event", "im Dialog"});
    ASSERT_NE(operatorProcess, nullptr);
    // Wakes the loop now and then to look at the operator's process.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
    const ULONGLONG end = GetTickCount64() + 20000;
    MSG message;
    while (GetTickCount64() < end && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (!sink.events.empty() && WaitForSingleObject(operatorProcess, 0) == WAIT_OBJECT_0)
            break;
    }
    KillTimer(nullptr, timer);
    PumpUntil(operatorProcess, 15000);
    CloseHandle(operatorProcess);
    EXPECT_EQ(sink.events, Texts{"im Dialog"});
    EXPECT_EQ(sink.threads, std::vector<DWORD>{GetCurrentThreadId()});
}

class SinkHost : public IEventSinkHost
{
public:
    explicit SinkHost(IPagingServer *server) : m_pServer(server) {}
    IPagingServer *GetServer() override { return m_pServer; }
    void OnServerEvent(const std::string &text) override { events.push_back(text); }

    Texts events;

private:
    IPagingServer *m_pServer;
};

TEST_F(ComPagingServerTest, TheWindowsSinkIsAdvisedAndRevokedAtShutDown)
{
    IPagingServer &server = Create();
    SinkHost host(&server);
    CNorvEvSink sink;
    sink.Connect(&host);
    ASSERT_TRUE(sink.IsConnected());
    EXPECT_EQ(SimList("sinks").size(), 1u);
    Sim({"ack", "SCADA1|T1", "--by", "Smith", "--at", "07:30"});
    EXPECT_EQ(host.events, Texts{"[CallSigned(\"Smith\",\"07:30\",\"SCADA1|T1\")]"});
    // Shut-down: the goodbye, the sink revoked, then the server let go.
    server.Command("[exit()]");
    sink.Disconnect();
    EXPECT_FALSE(sink.IsConnected());
    EXPECT_EQ(SimList("sinks").size(), 0u);
    EXPECT_EQ(LogLines(m_strLog, "unadvise from object 1: cookie").size(), 1u);
    m_pServer.reset();
    // The last client gone, the server ends by itself.
    const ULONGLONG end = GetTickCount64() + 15000;
    while (SimIsRunning() && GetTickCount64() < end)
        Sleep(50);
    EXPECT_FALSE(SimIsRunning());
}

TEST_F(ComPagingServerTest, AServerThatHasGoneIsRecognisedAndMadeAnew)
{
    IPagingServer &server = Create();
    std::uint32_t cookie = 0;
    RecordingSink sink;
    ASSERT_EQ(server.Advise(&sink, &cookie), S_OK);
    ASSERT_TRUE(EndSim());
    try {
        server.Command("[SignCid(SCADA1|T1)]");
        ADD_FAILURE() << "a command to a server that has gone went through";
    } catch (const CComError &error) {
        EXPECT_EQ(error.Error(), RPC_E_DISCONNECTED);
        const std::string what = error.what();
        EXPECT_TRUE(what.find("0x800706BA") != std::string::npos || what.find("0x80010108") != std::string::npos)
            << what;
    }
    std::unique_ptr<IPagingServer> again;
    ASSERT_EQ(m_factory.CreateAgain(again), S_OK);
    m_pServer = std::move(again);
    EXPECT_EQ(CommandError(*m_pServer, "[SignCid(SCADA1|T1)]"), std::nullopt);
    EXPECT_EQ(LogLines(m_strLog, "serving Norvicaster.Server").size(), 2u);
}

// A server that does not answer holds a command only as long as the wait
// allows; the next command, answered in time, works again.
TEST_F(ComPagingServerTest, ACommandTheServerDoesNotAnswerInTimeIsCancelled)
{
    // The next command's wait is long enough for a loaded machine: what is
    // tested is that it is answered at all once the server answers again.
    CComPagingServerFactory factory(DefaultNorvicasterIds(), ComServerTimeouts{300, 1000});
    ASSERT_EQ(factory.Create(m_pServer), S_OK);
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(m_pServer->Advise(&sink, &cookie), S_OK);
    Sim({"event", "before the reply", "--on-next-command"});
    Sim({"delay", "3000"});
    EXPECT_EQ(CommandError(*m_pServer, "[SignCid(SCADA1|T1)]"), RPC_E_CALL_CANCELED);
    // The event the server sent before its late reply got in all the same.
    EXPECT_EQ(sink.events, Texts{"before the reply"});
    Sim({"delay", "0"});
    EXPECT_EQ(CommandError(*m_pServer, "[SignCid(SCADA1|T2)]"), std::nullopt);
    EXPECT_EQ(SimList("commands"), (Texts{"[SignCid(SCADA1|T1)]", "[SignCid(SCADA1|T2)]"}));
}

struct ProfileRow
{
    const char *name;
    std::string section;  // the profile's text; empty: no profile at all
    HRESULT expected;
};
using named_rows::PrintTo;

// clang-format off
const ProfileRow kProfileRows[] = {
    {"NoSectionUsesTheBuiltInIdentifiers", "[FIX]\r\nQueueName=AlarmUserQueue1\r\n", S_OK},
    {"EmptyKeysKeepTheBuiltInIdentifiers", "[Norvicaster]\r\nClassId=\r\nInterfaceId=\r\n", S_OK},
    {"ClassByProgId", "[Norvicaster]\r\nClassId=Norvicaster.Server\r\n", S_OK},
    {"ClassSpelledOut",
     "[Norvicaster]\r\nClassId={2957afd9-fe64-4988-9658-6eb3a3d9f2b8}\r\n"
     "InterfaceId={E34C0FED-F259-457F-B7B7-D9548F189CB2}\r\n"
     "EventInterfaceId={F1443205-1D74-4772-9AD8-3E8002502282}\r\n",
     S_OK},
    {"AnotherClassThatIsNotRegistered", "[Norvicaster]\r\nClassId={6C1F3B52-0D4E-4B9A-9F31-527A4410E29D}\r\n",
     REGDB_E_CLASSNOTREG},
    {"AnotherInterfaceTheServerLacks",
     "[Norvicaster]\r\nInterfaceId={6C1F3B52-0D4E-4B9A-9F31-527A4410E29D}\r\n", E_NOINTERFACE},
    {"ClassThatIsNoIdentifier", "[Norvicaster]\r\nClassId=kein Bezeichner\r\n", CO_E_CLASSSTRING},
    {"InterfaceThatIsNoIdentifier", "[Norvicaster]\r\nInterfaceId={E34C0FED-F259}\r\n", CO_E_IIDSTRING},
    {"EventInterfaceThatIsNoIdentifier", "[Norvicaster]\r\nEventInterfaceId=F1443205\r\n", CO_E_IIDSTRING},
};
// clang-format on

class ComProfileIdsTest : public ComServerTest, public ::testing::WithParamInterface<ProfileRow>
{
};

TEST_P(ComProfileIdsTest, CreationUsesTheIdentifiersTheProfileNames)
{
    const ProfileRow &row = GetParam();
    const std::string path = m_dir.File("quorvel.cfg");
    std::ofstream(path, std::ios::binary) << row.section;
    CComPagingServerFactory factory(path);
    const HRESULT hr = factory.Create(m_pServer);
    EXPECT_EQ(static_cast<unsigned long>(hr), static_cast<unsigned long>(row.expected));
    EXPECT_EQ(m_pServer != nullptr, SUCCEEDED(row.expected));
    if (FAILED(hr)) {
        // The status line says what went wrong, in words.
        const std::string text = FormatServerNotFound(hr);
        const std::string start = "Norvicaster nicht gefunden (0x";
        EXPECT_EQ(text.substr(0, start.size()), start);
        EXPECT_GT(text.size(), start.size() + 10) << text;
    }
    if (row.expected == CO_E_CLASSSTRING) {
        EXPECT_EQ(factory.BadProfileKey(), "ClassId");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ComProfileIdsTest, ::testing::ValuesIn(kProfileRows), named_rows::RowName());

} // namespace
