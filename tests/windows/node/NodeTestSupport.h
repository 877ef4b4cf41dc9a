#pragma once
// Shared set-up of the node DLL tests: where the two node directories lie
// (as Windows paths), a scratch directory, and child processes of this test
// program that act on the node.
#include <windows.h>

#include <string>
#include <vector>

enum class NodeKind { Ifix, Fix32 };

// The directory of a node's eight DLLs, as a Windows path.
std::string NodeDir(NodeKind kind);
std::string NodeDllPath(NodeKind kind, const std::string &name);

// A fresh directory for one test, removed with everything in it.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &Path() const { return m_path; }
    std::string File(const std::string &name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

// This test program started again with the arguments (see NodeTestMain.cpp);
// the handle is closed by the destructor, which also ends a child still
// running, so no test leaves a process behind.
class ChildProcess
{
public:
    explicit ChildProcess(const std::vector<std::string> &arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    bool Started() const { return m_process != nullptr; }
    // The exit code, or -1 when it did not end within the time.
    int Wait(DWORD milliseconds);
    void Kill();

private:
    HANDLE m_process = nullptr;
};

std::vector<std::string> ReadLines(const std::string &path);

// Child commands, run from main() when the first argument names one.
int RunChildCommand(const std::vector<std::string> &arguments);
