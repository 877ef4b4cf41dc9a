// The cases every paging-server link answers alike (the fake and the D-Bus
// link answer them in the Linux lanes), here against the COM link and the
// real simulator as a local server that COM starts.
#include "server/com/ComPagingServerFactory.h"
#include "tests/server/PagingServerContractCases.h"
#include "tests/windows/com/ComTestWorld.h"

namespace {

// A class nobody registers: what creation finds once the server is removed.
constexpr CLSID kUnregisteredClass = {0x6c1f3b52, 0x0d4e, 0x4b9a, {0x9f, 0x31, 0x52, 0x7a, 0x44, 0x10, 0xe2, 0x9d}};

class ComServerWorld
{
public:
    ComServerWorld() { m_bComEntered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    ~ComServerWorld()
    {
        if (m_bComEntered)
            CoUninitialize();
    }
    ComServerWorld(const ComServerWorld &) = delete;
    ComServerWorld &operator=(const ComServerWorld &) = delete;

    // COM starts the server at the first creation.
    bool Start() { return m_bComEntered && EndSim() && EnsureSimRegistered(); }
    HRESULT Create(std::unique_ptr<IPagingServer> &server)
    {
        NorvicasterIds ids = DefaultNorvicasterIds();
        if (m_bRemoved)
            ids.clsid = kUnregisteredClass;
        CComPagingServerFactory factory(ids);
        return factory.Create(server);
    }
    // The registration stays for the other cases; this world looks for a
    // class that is not registered instead.
    void RemoveServer() { m_bRemoved = true; }

    std::vector<std::string> ReceivedCommands() { return SimList("commands"); }
    std::size_t AdvisedSinks() { return SimList("sinks").size(); }
    // Whether anyone heard it is for the test to find out.
    void FireEvent(const std::string &text) { RunSim({"event", text}); }
    void FireEventOnNextCommand(const std::string &text) { Sim({"event", text, "--on-next-command"}); }
    void FailCommands(bool fail) { Sim({"fail", fail ? "on" : "off"}); }
    void ServerLeaves() { EXPECT_TRUE(EndSim()); }
    // No simulator is left running.
    bool EndedCleanly() { return EndSim(); }

private:
    void Sim(const std::vector<std::string> &words)
    {
        const SimRun run = RunSim(words);
        EXPECT_EQ(run.nExitCode, 0) << run.strOut;
    }

    bool m_bComEntered = false;
    bool m_bRemoved = false;
};

class ServerName
{
public:
    template <typename T> static std::string GetName(int) { return "Com"; }
};

using Servers = ::testing::Types<ComServerWorld>;

} // namespace

namespace paging_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Links, PagingServerContract, Servers, ServerName);
} // namespace paging_contract
