#pragma once
// Everything a whole-program test needs, each piece real: a private session
// bus, the simulated node (its libraries and its database), norvicaster-sim,
// a trace server, and the quorvel program copied to a temporary directory
// with its profile beside it.
#include "tests/e2e/ChildProcess.h"
#include "tests/support/TempDirectory.h"

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

enum class NodeKind
{
    IFix,
    Fix32,
};

// Test output names the node, not its bytes.
void PrintTo(NodeKind node, std::ostream *os);

struct WorldOptions
{
    NodeKind node = NodeKind::IFix;
    // Profile sections and keys written before the program starts.
    std::map<std::string, std::map<std::string, std::string>> profile;
    bool startServer = true;
    bool startTrace = true;
    std::vector<std::string> programArguments = {"/DEBUG"};
    // NAME=VALUE settings every component gets besides the world's own.
    std::vector<std::string> environment;
};

class QuorvelWorld
{
public:
    explicit QuorvelWorld(WorldOptions options);
    ~QuorvelWorld();

    // Starts the program (after the node, the server and the trace server).
    void StartProgram(int runAsUid = -1);
    ChildProcess &Program() { return m_program; }
    ChildProcess &Server() { return m_server; }
    ChildProcess &TraceServer() { return m_trace; }
    void StartServer();
    void StartTraceServer();
    // The server hangs: stopped (SIGSTOP), not gone, until EndServerHang.
    void BeginServerHang();
    void EndServerHang();
    // The server is killed.
    void StopServer();
    // A close request as a service stop or a log-out makes it (SIGTERM).
    void RequestClose();

    // fixsim with the world's node database; its exit status.
    int Fixsim(const std::vector<std::string> &arguments, std::string *output = nullptr);
    // norvicaster-sim control commands against the world's bus.
    int ServerControl(const std::vector<std::string> &arguments, std::string *output = nullptr);
    // A second start of the program, with the same environment.
    int StartSecondCopy(const std::vector<std::string> &arguments, std::string *output = nullptr);

    // The running copy's answer to "STATE" on its single-instance socket,
    // such as "visible=1 minimized=0"; empty when none answers.
    std::string WindowState() const;

    // The commands the server received, oldest first, exactly as sent.
    std::vector<std::string> ServerCommands();
    bool WaitForServerCommand(const std::string &command,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
    bool WaitForTraceText(const std::string &text,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
    std::string TraceLog() const { return ReadWholeFile(m_traceLog); }
    std::string ProgramLog() const { return ReadWholeFile(m_programLog); }
    std::string ServerLog() const { return ReadWholeFile(m_serverLog); }

    const std::string &Directory() const { return m_dir; }
    const std::string &ProgramPath() const { return m_programPath; }
    std::string ProfilePath() const { return m_programPath + ".cfg"; }
    std::string Queue() const;

    // What the test prints when it fails: every component's output.
    std::string Transcript() const;

    // The environment every component of the world runs with.
    std::vector<std::string> Environment() const;

private:
    void StartBus();
    void WriteProfile();
    void CreateNode();

    WorldOptions m_options;
    // Outlives the processes below, which may still write into it.
    TempDirectory m_tempDir{"quorvel-e2e"};
    std::string m_dir;
    std::string m_runDir;
    std::string m_busAddress;
    std::string m_programPath;
    std::string m_dbPath;
    std::string m_serverLog;
    std::string m_traceLog;
    std::string m_programLog;
    std::string m_busLog;
    ChildProcess m_bus;
    ChildProcess m_server;
    ChildProcess m_trace;
    ChildProcess m_program;
};
