#pragma once
// Everything a whole-program test on Windows needs, each piece real: a private
// copy of quorvel.exe with one simulated node's eight DLLs and its profile
// beside it, the node's store (fixsim.exe), norvicaster-sim.exe registered
// and serving, and quorvel-trace.exe on the trace pipe. The world ends every
// process it started, and every simulator COM started for it.
#include "tests/windows/support/WindowsChild.h"

#include <windows.h>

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

void PrintTo(NodeKind node, std::ostream *os);

// Where the pieces of the build are; an empty path: not built.
struct WindowsPieces
{
    std::string program;   // quorvel.exe
    std::string server;    // norvicaster-sim.exe
    std::string fixsim;    // fixsim.exe
    std::string trace;     // quorvel-trace.exe
    std::string ifixNode;  // a directory with the eight DLLs, VDBA.DLL with the user-queue export
    std::string fix32Node; // the same without it
    std::string ifix32Node; // the iFIX node's DLLs of the 32-bit build tree, when one is named

    // Why a world of this kind cannot be made here; empty when it can. A
    // world without a server needs no simulator.
    std::string Missing(NodeKind node, bool needsServer = true) const;
};

// Looks the pieces up in the build tree once.
const WindowsPieces &Pieces();

struct WorldOptions
{
    NodeKind node = NodeKind::IFix;
    // The node's DLLs of the 32-bit build beside this tree's program.
    bool thirtyTwoBitNode = false;
    std::map<std::string, std::map<std::string, std::string>> profile;
    // Registered and serving before the program starts; false: unregistered.
    bool server = true;
    bool trace = true;
    std::vector<std::string> programArguments = {"/DEBUG"};
    // The node's DLLs beside the program from the start; false: only once
    // InstallNode is called (a node whose runtime comes later).
    bool nodeAtStart = true;
};

class WindowsWorld
{
public:
    explicit WindowsWorld(WorldOptions options);
    ~WindowsWorld();
    WindowsWorld(const WindowsWorld &) = delete;
    WindowsWorld &operator=(const WindowsWorld &) = delete;

    void StartProgram();
    // Puts the node's DLLs beside the program.
    void InstallNode();
    // The server hangs in its next command, answering nobody, until
    // EndServerHang wakes it.
    void BeginServerHang();
    void EndServerHang();
    // The server ends and is unregistered; StartServer registers and serves
    // again.
    void StopServer();
    void StartServer();
    // A close request, as a user of the desktop makes it.
    void RequestClose() { AskProgramToClose(); }
    // The world's copy of quorvel.exe, its profile and the node's DLLs beside it.
    const std::string &ProgramPath() const { return m_programPath; }
    WindowsChild &Program() { return m_program; }
    // The program's main window (title "Quorvel"), once it is there.
    HWND ProgramWindow(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The text of a control of the main window (1002: the status line).
    std::string ControlText(int id);
    // Ends the program as a user of the desktop would: WM_CLOSE to its window.
    bool AskProgramToClose();

    int Fixsim(const std::vector<std::string> &arguments, std::string *output = nullptr);
    int ServerControl(const std::vector<std::string> &arguments, std::string *output = nullptr);
    int StartSecondCopy(const std::vector<std::string> &arguments);

    std::vector<std::string> ServerCommands();
    bool WaitForServerCommand(const std::string &command,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool WaitForTraceText(const std::string &text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool HasAdvisedSink(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    std::string TraceLog() const { return ReadWholeFile(m_traceLog); }
    std::string ProgramLog() const { return ReadWholeFile(m_programLog); }
    std::string ServerLog() const { return ReadWholeFile(m_serverLog); }
    // The calls the program made to the node's libraries, one a line.
    std::string NodeCalls() const { return ReadWholeFile(m_dir + "\\node-calls.log"); }
    std::string Queue() const;
    // Every component's output, for a failing test's message.
    std::string Transcript() const;

private:
    void CopyProgram();
    void WriteProfile();
    void CreateNode();
    void StartTrace();
    // Ends the simulator this world serves and any COM started; with
    // mustEndOnQuit, one that did not end on 'quit' fails the test.
    void EndServers(bool mustEndOnQuit);

    WorldOptions m_options;
    std::string m_dir;
    std::string m_binDir;
    std::string m_programPath;
    std::string m_programLog;
    std::string m_serverLog;
    std::string m_traceLog;
    WindowsChild m_server;
    WindowsChild m_trace;
    WindowsChild m_program;
};
