#pragma once
// Processes of a Windows test: started with their output in a file, waited
// for with a time-out, always ended. A test never leaves one running.
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A path of this machine's file system as the Windows side names it: a path
// from the build (/work/...) becomes Z:\work\...; other paths stay.
std::string WindowsPath(const std::string &path);

// One command line from a program and its arguments, quoted as the C
// runtime reads them back.
std::string CommandLine(const std::string &program, const std::vector<std::string> &arguments);

std::string ReadWholeFile(const std::string &path);

// Polls the condition every 100 ms until it holds or the time-out passes.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

class WindowsChild
{
public:
    WindowsChild() = default;
    // Ends the process if it still runs.
    ~WindowsChild();
    WindowsChild(const WindowsChild &) = delete;
    WindowsChild &operator=(const WindowsChild &) = delete;

    // Starts the program with standard output and error appended to logPath
    // (an empty path: thrown away), standard input empty, and the test's own
    // environment. False when it cannot be started.
    bool Start(const std::string &program, const std::vector<std::string> &arguments, const std::string &logPath,
               const std::string &directory = std::string());

    bool IsRunning() const;
    DWORD Id() const { return m_info.dwProcessId; }
    // The exit code, or nothing when it still runs after the time-out.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout);
    // Ends it at once (TerminateProcess) and waits for it to be gone.
    void Kill();

private:
    PROCESS_INFORMATION m_info{};
};

// Runs a program to its end, at most timeout long (then it is killed and the
// result is -1). output: what it wrote on standard output and error.
int RunToEnd(const std::string &program, const std::vector<std::string> &arguments, std::string *output,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Ids of the running processes whose executable has this file name (case
// ignored), such as "norvicaster-sim.exe".
std::vector<DWORD> ProcessesNamed(const std::string &exeName);
