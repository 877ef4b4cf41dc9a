#pragma once
// A case with COM entered on its thread (single-threaded apartment), the
// simulator registered, a log file of its own for the simulator that COM
// starts for it, and no simulator left running at its end.
#include "server/PagingServer.h"
#include "tests/support/TempDirectory.h"
#include "tests/windows/com/ComTestWorld.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ComServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(EndSim()) << "a simulator from elsewhere is still running";
        ASSERT_TRUE(EnsureSimRegistered());
        m_strLog = m_dir.File("norvicaster-sim.log");
        // COM starts the server with this process's environment.
        SetEnvironmentVariableA("NORVICASTER_SIM_LOG", m_strLog.c_str());
    }

    void TearDown() override
    {
        m_pServer.reset();
        EXPECT_TRUE(EndSim()) << "the simulator did not end";
        SetEnvironmentVariableA("NORVICASTER_SIM_LOG", nullptr);
        CoUninitialize();
    }

    void Sim(const std::vector<std::string> &words)
    {
        const SimRun run = RunSim(words);
        EXPECT_EQ(run.nExitCode, 0) << run.strOut;
    }

    TempDirectory m_dir{"quorvel-com"};
    std::string m_strLog;
    std::unique_ptr<IPagingServer> m_pServer;
};

// A sink that notes what reached it, on which thread, and whether a
// command was waiting then.
class RecordingSink : public IServerEvents
{
public:
    std::int32_t HandleEvent(const std::string &text) override
    {
        events.push_back(text);
        duringCommand.push_back(commandWaits);
        threads.push_back(GetCurrentThreadId());
        return 0;
    }

    std::vector<std::string> events;
    std::vector<bool> duringCommand;
    std::vector<DWORD> threads;
    bool commandWaits = false;
};

inline std::optional<HRESULT> CommandError(IPagingServer &server, const std::string &text)
{
    try {
        server.Command(text);
    } catch (const CComError &error) {
        return error.Error();
    }
    return std::nullopt;
}

// How a command failed: not at all (nullopt), or its failure.
inline std::optional<CommandFailure> CommandFailureOf(IPagingServer &server,
                                                      const std::string &text)
{
    try {
        server.Command(text);
    } catch (const CComError &error) {
        return error.Failure();
    }
    return std::nullopt;
}
