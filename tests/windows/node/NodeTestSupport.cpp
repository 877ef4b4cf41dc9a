/*
 * Gives the node tests their paths and scratch directories, and holds both sides of their child
 * processes. In the parent, ChildProcess starts the same executable with --child and the
 * arguments; in the child, RunChildCommand picks the work by the first of them. Results come back
 * as text files, read with ReadLines, and as the exit code from Wait. The child inherits the
 * parent's environment, which names the node, so those variables must be set before it is started.
 */
#include "tests/windows/node/NodeTestSupport.h"

#include "ifix/FixLibraryAbi.h"
#include "sim/ifix/NodeStore.h"

#include <cstring>
#include <fstream>

namespace {

// A path of the build tree as Wine shows it: the Unix root is drive Z:.
std::string WindowsPath(std::string path)
{
    // "/build/node" becomes "Z:\build\node"; a path that doesn't start with a slash only has its
    // slashes turned.
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Keeps an argument with spaces in one piece on the command line; a quote inside it gets a
// backslash, so a"b becomes "a\"b".
std::string QuoteArgument(const std::string &argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Works from the leaves up, because RemoveDirectoryA refuses a directory that still has something
// in it.
void RemoveTree(const std::string &path)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            // Following these two entries would lead back into the same directory or out of the
            // tree to its parent.
            if (name == "." || name == "..")
                continue;
            const std::string full = path + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else {
                // DeleteFileA refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(find, &entry));
        // An open search handle keeps the directory in use, so it is closed before the removal
        // below.
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

// take QUEUE OUTFILE GO-EVENT: takes items of a named queue through EDA.DLL's
// ordinal 5 (the DLL named by QUORVEL_TEST_NODE_DIR) until the queue is
// empty, writing each item's text as one line.
int TakeItems(const std::vector<std::string> &arguments)
{
    // The command's own name is counted: it is arguments[0], and its three operands follow.
    if (arguments.size() != 4)
        return 2;
    char dir[MAX_PATH] = {};
    GetEnvironmentVariableA("QUORVEL_TEST_NODE_DIR", dir, MAX_PATH);
    HMODULE eda = LoadLibraryA((std::string(dir) + "\\EDA.DLL").c_str());
    if (eda == nullptr)
        return 3;
    auto take = reinterpret_cast<EdaTakeNamedQueueItemFn>(reinterpret_cast<void *>(GetProcAddress(eda, MAKEINTRESOURCEA(5))));
    if (take == nullptr)
        return 3;
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, arguments[3].c_str());
    // The DLL is loaded before this wait, so on the signal each reader goes almost straight to
    // taking items and the two really compete.
    if (go == nullptr || WaitForSingleObject(go, 30000) != WAIT_OBJECT_0)
        return 4;
    CloseHandle(go);
    std::ofstream out(arguments[2], std::ios::trunc);
    static const int kOffsets[IFIX_AREA_COUNT] = IFIX_AREA_OFFSETS;
    for (;;) {
        unsigned char block[IFIX_BLOCK_SIZE];
        void *a[IFIX_AREA_COUNT];
        // Cleared for each item, so nothing of an earlier, longer text can remain. The pointers
        // passed to the call all lead into this one block, at the offsets the ABI header gives.
        std::memset(block, 0, sizeof block);
        for (int i = 0; i < IFIX_AREA_COUNT; ++i)
            a[i] = block + kOffsets[i];
        const int status = take(arguments[1].c_str(), 0, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                                a[9], a[10], a[11], a[12], a[13], a[14]);
        if (status == FIX_STATUS_QUEUE_EMPTY)
            break;
        if (status != 0)
            return 5;
        const char *text = reinterpret_cast<const char *>(block + IFIX_TEXT_OFFSET);
        // The length is bounded by the field's room, in case a text fills it without a terminating
        // zero.
        out << std::string(text, strnlen(text, IFIX_TEXT_ROOM)) << "\n";
    }
    // Closing writes out what is still buffered, so a failed write shows in the stream's state and
    // gives 6 instead of 0.
    out.close();
    FreeLibrary(eda);
    return out ? 0 : 6;
}

// raise QUEUE PROGRESSFILE: puts "item 1", "item 2", ... into the queue for
// ever, noting each number once its item is committed.
int RaiseItems(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 3)
        return 2;
    // Read sharing lets the parent follow the notes while this process runs. WriteFile hands each
    // line to the system at once, so it outlives TerminateProcess, which would lose a stream's
    // buffer.
    HANDLE progress = CreateFileA(arguments[2].c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (progress == INVALID_HANDLE_VALUE)
        return 3;
    try {
        fixsim::NodeStore store;
        store.OpenForAdmin(fixsim::NodeStore::PathFromEnvironment());
        const fixsim::QueueRef queue = fixsim::QueueRef::Parse(arguments[1]);
        for (int i = 1;; ++i) {
            fixsim::QueueItem item;
            item.node = "SCADA1";
            item.tag = "T1";
            item.text = "item " + std::to_string(i);
            item.areaNames = {"Norvicaster.Plant"};
            item.areaCount = 1;
            // The item goes in before its note. A kill between the two leaves one item more than
            // there are notes; the other order could note an item that was never stored.
            store.Raise(queue, item);
            const std::string line = std::to_string(i) + "\n";
            DWORD written = 0;
            WriteFile(progress, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        }
    } catch (const std::exception &) {
        return 4;
    }
}

} // namespace

std::string NodeDir(NodeKind kind)
{
    return WindowsPath(kind == NodeKind::Ifix ? FIXSIM_IFIX_NODE_DIR : FIXSIM_FIX32_NODE_DIR);
}

std::string NodeDllPath(NodeKind kind, const std::string &name) { return NodeDir(kind) + "\\" + name; }

ScratchDir::ScratchDir()
{
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    // The process id separates programs running in parallel, the counter the directories within
    // one. If a name is already there, the next number is tried; any other error leaves the path
    // empty, which the fixtures check in SetUp.
    static int counter = 0;
    for (;;) {
        m_path = std::string(base) + "quorvel-node-" + std::to_string(GetCurrentProcessId()) + "-"
                 + std::to_string(++counter);
        if (CreateDirectoryA(m_path.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            m_path.clear();
            break;
        }
    }
}

ScratchDir::~ScratchDir()
{
    // With an empty path RemoveTree would search "\*", the root of the current drive.
    if (!m_path.empty())
        RemoveTree(m_path);
}

ChildProcess::ChildProcess(const std::vector<std::string> &arguments)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = QuoteArgument(self) + " --child";
    for (const std::string &argument : arguments)
        command += " " + QuoteArgument(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // If the start fails, m_process stays null: Started() is then false, Wait gives -1 and Kill
    // does nothing.
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        m_process = info.hProcess;
    }
}

ChildProcess::~ChildProcess()
{
    if (m_process == nullptr)
        return;
    // A wait of 0 ms only asks whether the child has already ended.
    if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0)
        Kill();
    CloseHandle(m_process);
}

// -1 also stands for a child that never started; one ended by Kill gives 99.
int ChildProcess::Wait(DWORD milliseconds)
{
    if (m_process == nullptr || WaitForSingleObject(m_process, milliseconds) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    return static_cast<int>(code);
}

void ChildProcess::Kill()
{
    if (m_process == nullptr)
        return;
    TerminateProcess(m_process, 99);
    // TerminateProcess returns before the process is gone. Waiting lets its open files be closed
    // before a test reads or removes them.
    WaitForSingleObject(m_process, 10000);
}

std::vector<std::string> ReadLines(const std::string &path)
{
    // A file that can't be opened gives an empty list, so a test may poll for notes before the
    // child has created the file.
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int RunChildCommand(const std::vector<std::string> &arguments)
{
    // Needs at least one argument, which main ensures by asking for argc >= 3. An unknown command
    // returns 2, like a wrong argument count.
    if (arguments[0] == "take")
        return TakeItems(arguments);
    if (arguments[0] == "raise")
        return RaiseItems(arguments);
    return 2;
}
