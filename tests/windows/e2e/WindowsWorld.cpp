/*
 * Sets up and takes down the surroundings of a whole-program test. LookUpPieces finds the built
 * executables and node DLL directories once per test process, and every world shares that result
 * through Pieces. A world's constructor makes a temporary directory, sets the environment, copies
 * the program, fills the node's store and starts the helper processes. StartProgram is left to the
 * test, which then watches by polling logs, windows and the simulator's control commands. The
 * destructor ends the program before the simulator and the trace, and deletes the directory last.
 */
#include "tests/windows/e2e/WindowsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// HasAllNodeLibraries demands this whole list and InstallNode copies it, so a name added here also
// disqualifies any build directory that lacks the file.
const char *const kNodeLibraries[] = {"TASKREG.DLL", "OSXLIB.DLL", "NOHLIB.DLL",  "NLSAPI.DLL",
                                      "FCATABLE.DLL", "EDA.DLL",   "FIXTOOLS.DLL", "VDBA.DLL"};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can have.
std::string Lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Takes both line endings: "a\r\nb\n" gives "a" and "b". A final line break adds no empty line,
// while blank lines in between stay as empty strings.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

fs::path BuildPath(const std::string &subdirectory)
{
    return fs::path(WindowsPath(QUORVEL_WINDOWS_BUILD_DIR)) / subdirectory;
}

// Every file of that name (case ignored) below the directory.
std::vector<fs::path> FindFiles(const fs::path &root, const std::string &name)
{
    std::vector<fs::path> found;
    std::error_code error;
    if (!fs::is_directory(root, error))
        return found;
    const std::string wanted = Lower(name);
    // The error_code forms keep the walk from throwing. An error ends the loop, and what was found
    // up to then is still returned.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // CMake's own working directories are not entered, so a file of the wanted name inside
        // them cannot be taken for a finished piece.
        if (it->is_directory(error) && it->path().filename() == "CMakeFiles") {
            it.disable_recursion_pending();
            continue;
        }
        if (Lower(it->path().filename().string()) == wanted)
            found.push_back(it->path());
    }
    return found;
}

// With several matches the first one met wins, and the order of a directory walk is unspecified.
// No match gives an empty path, which WindowsPieces reads as not built.
std::string FindOne(const std::string &subdirectory, const std::string &name)
{
    const std::vector<fs::path> found = FindFiles(BuildPath(subdirectory), name);
    return found.empty() ? std::string() : found.front().string();
}

// Whether the VDBA.DLL is that of an iFIX node: it exports the user-queue
// read by name. Mapped without running any of its code.
bool ExportsUserQueueRead(const fs::path &vdba)
{
    HMODULE module = LoadLibraryExA(vdba.string().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (module == nullptr)
        return false;
    // The export is only looked up, not called: with its imports unresolved and its start code not
    // run, the module is in no state to execute.
    const bool exports = GetProcAddress(module, "eda_alm_get_user_que_item") != nullptr;
    FreeLibrary(module);
    return exports;
}

bool HasAllNodeLibraries(const fs::path &directory)
{
    for (const char *name : kNodeLibraries) {
        std::error_code error;
        if (!fs::exists(directory / name, error))
            return false;
    }
    return true;
}

// Each EDA.DLL found marks a candidate directory, which counts once all the libraries lie beside
// it. VDBA.DLL then decides which kind of node it is.
WindowsPieces LookUpPieces()
{
    WindowsPieces pieces;
    pieces.program = FindOne("gui", "quorvel.exe");
    pieces.server = FindOne("sim/paging", "norvicaster-sim.exe");
    pieces.fixsim = FindOne("sim/ifix", "fixsim.exe");
    pieces.trace = FindOne("sim/trace", "quorvel-trace.exe");
    for (const fs::path &eda : FindFiles(BuildPath("sim/ifix"), "EDA.DLL")) {
        const fs::path directory = eda.parent_path();
        if (!HasAllNodeLibraries(directory))
            continue;
        // A reference to the chosen member, so the assignment below fills the struct itself. A
        // second directory of the same kind leaves the first in place.
        std::string &slot = ExportsUserQueueRead(directory / "VDBA.DLL") ? pieces.ifixNode : pieces.fix32Node;
        if (slot.empty())
            slot = directory.string();
    }
    const std::string tree32 = QUORVEL_WINDOWS32_BUILD_DIR;
    if (!tree32.empty()) {
        // Taken from one fixed place rather than searched for, and without asking VDBA.DLL for its
        // export.
        const fs::path directory = fs::path(WindowsPath(tree32)) / "sim/ifix/win32/ifix-node";
        if (HasAllNodeLibraries(directory))
            pieces.ifix32Node = directory.string();
    }
    return pieces;
}

std::string TempDirectory()
{
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    // Creating the directory is also the test whether the name is free, so two worlds cannot share
    // one. The process id separates test processes and the attempt number separates worlds within
    // one: with id 4711, "quorvel-e2e-4711-0" is tried first, then "quorvel-e2e-4711-1".
    for (unsigned attempt = 0;; ++attempt) {
        const std::string path = std::string(temp) + "quorvel-e2e-" + std::to_string(GetCurrentProcessId()) + "-"
                                 + std::to_string(attempt);
        if (CreateDirectoryA(path.c_str(), nullptr))
            return path;
        // Only a name already taken is worth another try; a different error would come back for
        // each number.
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100)
            throw std::runtime_error("cannot make a temporary directory in " + std::string(temp));
    }
}

// A process that cannot be opened, for instance because it is already gone, is skipped silently.
void EndProcess(DWORD id)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (process == nullptr)
        return;
    TerminateProcess(process, 1);
    // TerminateProcess returns before the process is gone. The wait, which needs the SYNCHRONIZE
    // right, gives it up to ten seconds to release its files.
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

// Carried through the LPARAM of EnumWindows: the process id goes in, the window comes out.
struct WindowSearch
{
    DWORD processId;
    HWND found;
};

// Matches on owner and title together, so a window titled "Quorvel" of another process is passed
// over. Visibility is not asked, so a hidden main window is found too. Returning FALSE stops the
// enumeration.
BOOL CALLBACK MatchWindow(HWND window, LPARAM context)
{
    auto *search = reinterpret_cast<WindowSearch *>(context);
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && std::string(title) == "Quorvel") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

void PrintTo(NodeKind node, std::ostream *os)
{
    *os << (node == NodeKind::IFix ? "iFIX" : "FIX32");
}

// The first missing piece brings the introduction, later ones a comma: "not built in this tree:
// fixsim.exe (sim/ifix/win32), quorvel-trace.exe (sim/trace/win32)". The trace is required even
// when the options turn it off, and ifix32Node takes no part in the answer.
std::string WindowsPieces::Missing(NodeKind node, bool needsServer) const
{
    std::string missing;
    auto need = [&](const std::string &path, const std::string &what) {
        if (path.empty())
            missing += (missing.empty() ? "not built in this tree: " : ", ") + what;
    };
    need(program, "quorvel.exe (gui/win32)");
    if (needsServer)
        need(server, "norvicaster-sim.exe (sim/paging/win32)");
    need(fixsim, "fixsim.exe (sim/ifix/win32)");
    need(trace, "quorvel-trace.exe (sim/trace/win32)");
    need(node == NodeKind::IFix ? ifixNode : fix32Node,
         node == NodeKind::IFix ? "the eight DLLs of an iFIX node" : "the eight DLLs of a FIX32 node");
    return missing;
}

// The static local is filled on the first call, so pieces built later in the same run are not
// noticed.
const WindowsPieces &Pieces()
{
    static const WindowsPieces pieces = LookUpPieces();
    return pieces;
}

// The environment is set before any child starts, because children inherit it at their creation.
// CopyProgram comes before WriteProfile, since it makes the directory the profile is written to.
WindowsWorld::WindowsWorld(WorldOptions options) : m_options(std::move(options))
{
    m_dir = TempDirectory();
    m_binDir = m_dir + "\\bin";
    m_programPath = m_binDir + "\\quorvel.exe";
    m_programLog = m_dir + "\\quorvel.log";
    m_serverLog = m_dir + "\\norvicaster.log";
    m_traceLog = m_dir + "\\trace.log";
    // The node's DLLs inside the program and fixsim read these.
    SetEnvironmentVariableA("QUORVEL_FIXSIM_DB", (m_dir + "\\node.db").c_str());
    SetEnvironmentVariableA("QUORVEL_FIXSIM_CALL_LOG", (m_dir + "\\node-calls.log").c_str());

    CopyProgram();
    WriteProfile();
    CreateNode();
    // No simulator from an earlier test may answer for this one.
    EndServers(false);
    if (m_options.server) {
        StartServer();
    } else if (!Pieces().server.empty()) {
        // A registration left by an earlier run would let COM start the simulator for a test that
        // wants none.
        RunToEnd(Pieces().server, {"/UnregServer"}, nullptr);
    }
    if (m_options.trace)
        StartTrace();
}

// The program goes first so that it lets go of its COM objects; only then is it fair to fail the
// test over a simulator that ignores 'quit'.
WindowsWorld::~WindowsWorld()
{
    if (m_program.IsRunning()) {
        AskProgramToClose();
        if (!m_program.WaitForExit(15s))
            m_program.Kill();
    }
    m_program.Kill();
    // Goes by name, so it catches copies m_program does not know, and also a quorvel.exe that no
    // test started.
    for (DWORD id : ProcessesNamed("quorvel.exe"))
        EndProcess(id);
    EndServers(true);
    m_trace.Kill();
    char keep[8] = {};
    // Zero means unset or empty, and then the directory is deleted. Any other value keeps it, even
    // "0" or one too long for the buffer, for which the call returns the size needed.
    if (GetEnvironmentVariableA("QUORVEL_E2E_KEEP", keep, sizeof keep) == 0) {
        std::error_code error;
        fs::remove_all(m_dir, error);
    }
}

void WindowsWorld::CopyProgram()
{
    fs::create_directory(m_binDir);
    fs::copy_file(Pieces().program, m_programPath);
    if (m_options.nodeAtStart)
        InstallNode();
}

// thirtyTwoBitNode takes precedence over the node kind. copy_file throws when the target exists,
// so this can run once per world: by a test only when nodeAtStart is false.
void WindowsWorld::InstallNode()
{
    const std::string &node = m_options.thirtyTwoBitNode ? Pieces().ifix32Node
        : m_options.node == NodeKind::IFix               ? Pieces().ifixNode
                                                         : Pieces().fix32Node;
    for (const char *name : kNodeLibraries)
        fs::copy_file(fs::path(node) / name, fs::path(m_binDir) / name);
}

void WindowsWorld::WriteProfile()
{
    // Binary mode, because text mode would turn each "\r\n" into "\r\r\n". Sections and keys come
    // out in the sorted order of the maps.
    std::ofstream out(m_binDir + "\\quorvel.cfg", std::ios::binary);
    for (const auto &[section, keys] : m_options.profile) {
        out << "[" << section << "]\r\n";
        for (const auto &[key, value] : keys)
            out << key << "=" << value << "\r\n";
    }
}

void WindowsWorld::CreateNode()
{
    std::string output;
    // Any step that fails ends the set-up with fixsim's own output in the exception, rather than
    // leaving a half-filled node to confuse the test.
    auto run = [&](const std::vector<std::string> &arguments) {
        const int code = Fixsim(arguments, &output);
        if (code != 0)
            throw std::runtime_error("fixsim " + arguments.front() + " ended with " + std::to_string(code) + ": "
                                     + output);
    };
    run({"create", "SCADA1", "--version", "7.1"});
    for (const char *tag : {"T1", "T2", "T3", "T4"})
        run({"tag", "SCADA1", tag, "3"});
    run({"queue", "AlarmUserQueue1"});
    run({"queue", "AlarmUserQueue2"});
}

void WindowsWorld::StartServer()
{
    std::string output;
    if (RunToEnd(Pieces().server, {"/RegServer"}, &output) != 0)
        throw std::runtime_error("norvicaster-sim /RegServer failed: " + output);
    // Served by a process of its own, so that what it received can still be
    // asked after the program has let go of it.
    if (!m_server.Start(Pieces().server, {"serve"}, m_serverLog))
        throw std::runtime_error("cannot start norvicaster-sim.exe");
    // A started process does not answer at once, so the 'sinks' command is repeated until it
    // succeeds.
    if (!WaitUntil([&] { return ServerControl({"sinks"}) == 0; }, 20s))
        throw std::runtime_error("norvicaster-sim did not start: " + ServerLog());
}

void WindowsWorld::BeginServerHang()
{
    ServerControl({"hang", "600000", "command"});
}

void WindowsWorld::EndServerHang()
{
    ServerControl({"wake"});
}

void WindowsWorld::StopServer()
{
    // Unregistered first: COM would start a registered server anew for the
    // program's next creation.
    RunToEnd(Pieces().server, {"/UnregServer"}, nullptr);
    // The program may still hold the server here, so a simulator that outlives 'quit' is ended
    // without failing the test.
    EndServers(false);
}

void WindowsWorld::StartTrace()
{
    if (!m_trace.Start(Pieces().trace, {}, m_traceLog))
        throw std::runtime_error("cannot start quorvel-trace.exe");
    // Waits for the trace's own message in its log, so it is listening before the constructor
    // returns and thus before StartProgram.
    if (!WaitUntil([&] { return TraceLog().find("listening on") != std::string::npos; }, 20s))
        throw std::runtime_error("quorvel-trace did not start: " + TraceLog());
}

// Works from gentle to forceful: 'quit', a wait for the world's own server, then a wait for every
// process of that name before ending what is left. Each stage may take ten seconds.
void WindowsWorld::EndServers(bool mustEndOnQuit)
{
    if (Pieces().server.empty())
        return;
    if (!ProcessesNamed("norvicaster-sim.exe").empty())
        RunToEnd(Pieces().server, {"quit"}, nullptr, 10s);
    if (!m_server.WaitForExit(10s))
        m_server.Kill();
    // A simulator COM started for the program ends when its last client has
    // let go; one that does not is ended here.
    if (!WaitUntil([] { return ProcessesNamed("norvicaster-sim.exe").empty(); }, 10s)) {
        // ADD_FAILURE records the failure and carries on, so the processes below are still ended.
        if (mustEndOnQuit)
            ADD_FAILURE() << "norvicaster-sim.exe still ran after the program and 'quit': ended by force\n"
                          << Transcript();
        for (DWORD id : ProcessesNamed("norvicaster-sim.exe"))
            EndProcess(id);
    }
}

void WindowsWorld::StartProgram()
{
    if (!m_program.Start(m_programPath, m_options.programArguments, m_programLog, m_dir))
        throw std::runtime_error("cannot start quorvel.exe");
}

// Polls because the window appears some time after the process starts; nullptr means it did not
// within the timeout. The result is read from the search, since EnumWindows also returns FALSE
// when a match stops it.
HWND WindowsWorld::ProgramWindow(std::chrono::milliseconds timeout)
{
    WindowSearch search{m_program.Id(), nullptr};
    WaitUntil([&] {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    }, timeout);
    return search.found;
}

// An empty string may mean no window, no such control, no answer within five seconds or truly
// empty text.
std::string WindowsWorld::ControlText(int id)
{
    const HWND window = ProgramWindow(1s);
    const HWND control = window != nullptr ? GetDlgItem(window, id) : nullptr;
    if (control == nullptr)
        return std::string();
    char text[4096] = {};
    DWORD_PTR copied = 0;
    // GetWindowText cannot read a control of another process, whereas WM_GETTEXT is carried
    // across. The timeout keeps a hung program from blocking the test.
    if (!SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             5000, &copied))
        return std::string();
    return std::string(text, std::min<std::size_t>(copied, sizeof text - 1));
}

// True means the request was posted, not that the program has ended; the destructor waits for that
// separately.
bool WindowsWorld::AskProgramToClose()
{
    const HWND window = ProgramWindow(1s);
    return window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0);
}

int WindowsWorld::Fixsim(const std::vector<std::string> &arguments, std::string *output)
{
    return RunToEnd(Pieces().fixsim, arguments, output);
}

int WindowsWorld::ServerControl(const std::vector<std::string> &arguments, std::string *output)
{
    return RunToEnd(Pieces().server, arguments, output);
}

// Returns only when the second copy has ended. Its output is appended, so Transcript shows all
// such starts together.
int WindowsWorld::StartSecondCopy(const std::vector<std::string> &arguments)
{
    std::string output;
    const int code = RunToEnd(m_programPath, arguments, &output);
    std::ofstream(m_dir + "\\second.log", std::ios::binary | std::ios::app) << output;
    return code;
}

// A failed query also gives an empty list, so an empty result alone does not prove that no command
// arrived.
std::vector<std::string> WindowsWorld::ServerCommands()
{
    std::string output;
    if (ServerControl({"commands"}, &output) != 0)
        return {};
    std::vector<std::string> commands = SplitLines(output);
    if (commands.size() == 1 && commands[0] == "no commands")
        commands.clear();
    return commands;
}

// The whole line must equal the command, unlike WaitForTraceText, which accepts a part. Each poll
// runs the simulator's executable once.
bool WindowsWorld::WaitForServerCommand(const std::string &command, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] {
        const std::vector<std::string> commands = ServerCommands();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }, timeout);
}

bool WindowsWorld::WaitForTraceText(const std::string &text, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return TraceLog().find(text) != std::string::npos; }, timeout);
}

bool WindowsWorld::HasAdvisedSink(std::chrono::milliseconds timeout)
{
    return WaitUntil([&] {
        std::string sinks;
        // A query that fails counts as no sink yet and is tried again until the timeout.
        return ServerControl({"sinks"}, &sinks) == 0 && sinks.find("no sinks") == std::string::npos;
    }, timeout);
}

// For iFIX this is the first of the two queues CreateNode makes.
std::string WindowsWorld::Queue() const
{
    return m_options.node == NodeKind::IFix ? "AlarmUserQueue1" : "64";
}

// Reads the logs at the moment of the call, so it is of use only while the world's directory
// exists.
std::string WindowsWorld::Transcript() const
{
    return "--- quorvel.exe\n" + ProgramLog() + "--- norvicaster-sim.exe\n" + ServerLog() + "--- quorvel-trace.exe\n"
           + TraceLog() + "--- second start\n" + ReadWholeFile(m_dir + "\\second.log");
}
