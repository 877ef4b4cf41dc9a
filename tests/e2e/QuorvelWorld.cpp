/*
 * Builds a complete test world in a temporary directory and drives it through child processes. The
 * constructor fixes the paths first, because Environment() is put together from them, then brings
 * up the bus, the node database, the profile and, if asked for, the two servers; the program
 * itself waits for StartProgram. Tests act on the world through short-lived control commands and
 * signals. They learn the result by polling, since the processes share nothing with the test but
 * sockets, the bus, the node database and log files.
 */
#include "tests/e2e/QuorvelWorld.h"

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The fallback stands in only for an unset variable; one that is set but empty comes back empty.
std::string Env(const char *name, const char *fallback = "")
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

// A closing line break adds no empty line: "a\nb\n" gives two entries. A carriage return before
// the break stays in the entry.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

void PrintTo(NodeKind node, std::ostream *os)
{
    *os << (node == NodeKind::IFix ? "iFIX" : "FIX32");
}

QuorvelWorld::QuorvelWorld(WorldOptions options) : m_options(std::move(options))
{
    m_dir = m_tempDir.Path();
    // Open to other users, since StartProgram can run the program under another uid, which must
    // still reach its binary and profile in here.
    chmod(m_dir.c_str(), 0755);
    m_runDir = m_dir + "/run";
    fs::create_directory(m_runDir);
    // Set explicitly, as create_directory leaves the mode to the umask, and XDG_RUNTIME_DIR is
    // meant to be closed to everyone but its owner.
    chmod(m_runDir.c_str(), 0700);
    m_dbPath = m_dir + "/node.db";
    m_serverLog = m_dir + "/norvicaster.log";
    m_traceLog = m_dir + "/trace.log";
    m_programLog = m_dir + "/quorvel.log";
    m_busLog = m_dir + "/bus.log";
    fs::create_directory(m_dir + "/bin");
    m_programPath = m_dir + "/bin/quorvel";
    // The profile path is derived from the program path, so a copy of its own gives each world a
    // profile that no other world writes.
    fs::copy_file(QUORVEL_BIN, m_programPath);

    // Must come before anything that uses Environment(), which passes on the bus address set in
    // here.
    StartBus();
    CreateNode();
    WriteProfile();
    if (m_options.startServer)
        StartServer();
    if (m_options.startTrace)
        StartTraceServer();
}

QuorvelWorld::~QuorvelWorld()
{
    // The program goes first and the bus last, so no component loses the bus under it while it is
    // being stopped.
    m_program.Stop();
    m_trace.Stop();
    m_server.Stop();
    m_bus.Stop();
    if (!Env("QUORVEL_E2E_KEEP").empty())
        m_tempDir.Keep();
}

// Built from nothing rather than inherited, so settings of the developer's session, such as the
// real bus address, do not leak in. LD_LIBRARY_PATH alone decides which simulated node the program
// loads.
std::vector<std::string> QuorvelWorld::Environment() const
{
    std::vector<std::string> env = {
        "PATH=" + Env("PATH", "/usr/bin:/bin"),
        "HOME=" + m_dir,
        "LANG=C.UTF-8",
        "XDG_RUNTIME_DIR=" + m_runDir,
        "QUORVEL_PIPE_DIR=" + m_runDir,
        "QUORVEL_FIXSIM_DB=" + m_dbPath,
        "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress,
        "QT_QPA_PLATFORM=offscreen",
        std::string("LD_LIBRARY_PATH=") +
            (m_options.node == NodeKind::IFix ? SIM_IFIX_DIR : SIM_FIX32_DIR),
    };
    env.insert(env.end(), m_options.environment.begin(), m_options.environment.end());
    // Sanitizer settings of the test run would otherwise be lost, as the parent's environment is
    // not passed on.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char *value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

void QuorvelWorld::StartBus()
{
    const std::string socket = m_runDir + "/bus";
    m_busAddress = "unix:path=" + socket;
    // With --nofork the daemon stays the very process m_bus holds, so stopping m_bus stops the
    // bus.
    m_bus.Start({DBUS_DAEMON_BIN, "--session", "--nofork", "--nopidfile", "--address=" + m_busAddress},
                {"PATH=" + Env("PATH", "/usr/bin:/bin")}, m_busLog);
    if (!WaitUntil([&] { return fs::exists(socket); }, 10s))
        throw std::runtime_error("the private session bus did not start: " + ReadWholeFile(m_busLog));
}

void QuorvelWorld::CreateNode()
{
    std::string output;
    // Throws at the first failing step, so that no test runs against a half-built node. The node
    // has to exist before its tags.
    auto run = [&](const std::vector<std::string> &args) {
        if (Fixsim(args, &output) != 0)
            throw std::runtime_error("fixsim failed: " + output);
    };
    run({"create", "SCADA1", "--version", "7.1"});
    for (const char *tag : {"T1", "T2", "T3", "T4"})
        run({"tag", "SCADA1", tag, "3"});
    run({"queue", "AlarmUserQueue1"});
    run({"queue", "AlarmUserQueue2"});
}

void QuorvelWorld::WriteProfile()
{
    // Binary mode keeps the written CR LF pairs as they are. Sections and keys come out sorted,
    // because they are held in maps.
    std::ofstream out(ProfilePath(), std::ios::binary);
    for (const auto &[section, keys] : m_options.profile) {
        out << "[" << section << "]\r\n";
        for (const auto &[key, value] : keys)
            out << key << "=" << value << "\r\n";
    }
}

void QuorvelWorld::StartServer()
{
    m_server.Start({NORVICASTER_SIM_BIN, "serve"}, Environment(), m_serverLog);
    // A control command that succeeds shows the server answers on the bus; a running process alone
    // would not.
    const bool up = WaitUntil([&] { return ServerControl({"sinks"}) == 0; }, 10s);
    if (!up)
        throw std::runtime_error("norvicaster-sim did not start: " + ReadWholeFile(m_serverLog));
}

void QuorvelWorld::BeginServerHang()
{
    m_server.Signal(SIGSTOP);
}

void QuorvelWorld::EndServerHang()
{
    m_server.Signal(SIGCONT);
}

void QuorvelWorld::StopServer()
{
    // Lets StopServer be called in the middle of a hang as well. The wait for the exit keeps a
    // following StartServer from meeting the old process.
    m_server.Signal(SIGCONT);
    m_server.Signal(SIGKILL);
    m_server.WaitForExit(5s);
}

void QuorvelWorld::RequestClose()
{
    m_program.Signal(SIGTERM);
}

void QuorvelWorld::StartTraceServer()
{
    m_trace.Start({QUORVEL_TRACE_BIN}, Environment(), m_traceLog);
    const std::string socket = m_runDir + "/veltrano.VIGL4";
    if (!WaitUntil([&] { return fs::exists(socket); }, 10s))
        throw std::runtime_error("quorvel-trace did not start: " + ReadWholeFile(m_traceLog));
}

// Returns without waiting for the program to be ready; a test waits for a trace text, a sink or a
// server command instead.
void QuorvelWorld::StartProgram(int runAsUid)
{
    std::vector<std::string> argv = {m_programPath};
    argv.insert(argv.end(), m_options.programArguments.begin(), m_options.programArguments.end());
    m_program.Start(argv, Environment(), m_programLog, m_dir, runAsUid);
}

int QuorvelWorld::Fixsim(const std::vector<std::string> &arguments, std::string *output)
{
    std::vector<std::string> argv = {FIXSIM_BIN, "--db", m_dbPath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCommand(argv, Environment(), output);
}

int QuorvelWorld::ServerControl(const std::vector<std::string> &arguments, std::string *output)
{
    std::vector<std::string> argv = {NORVICASTER_SIM_BIN};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCommand(argv, Environment(), output);
}

int QuorvelWorld::StartSecondCopy(const std::vector<std::string> &arguments, std::string *output)
{
    // Only the given arguments are passed; the world's programArguments are not added.
    std::vector<std::string> argv = {m_programPath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCommand(argv, Environment(), output);
}

std::vector<std::string> QuorvelWorld::ServerCommands()
{
    std::string output;
    // A failed control command looks the same as a server that has received nothing, which lets
    // WaitForServerCommand simply try again.
    if (ServerControl({"commands"}, &output) != 0)
        return {};
    return SplitLines(output);
}

bool QuorvelWorld::WaitForServerCommand(const std::string &command, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] {
        for (const auto &line : ServerCommands()) {
            // The whole line must match, so a command with anything extra before or behind it does
            // not count.
            if (line == command)
                return true;
        }
        return false;
    }, timeout);
}

bool QuorvelWorld::WaitForTraceText(const std::string &text, std::chrono::milliseconds timeout)
{
    // Searches the log from its start, so a text written before the call also satisfies the wait.
    return WaitUntil([&] { return TraceLog().find(text) != std::string::npos; }, timeout);
}

std::string QuorvelWorld::Queue() const
{
    return m_options.node == NodeKind::IFix ? "AlarmUserQueue1" : "64";
}

std::string QuorvelWorld::Transcript() const
{
    return "--- quorvel\n" + ProgramLog() + "--- norvicaster-sim\n" + ServerLog() +
           "--- quorvel-trace\n" + TraceLog() + "--- bus\n" + ReadWholeFile(m_busLog);
}

std::string QuorvelWorld::WindowState() const
{
    const std::string path = m_runDir + "/quorvel.socket";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and one byte is left over, so the path stays null-terminated even
    // if it is cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    timeval timeout{2, 0};
    // The limit holds for each read, so a copy that accepts the connection but stays silent cannot
    // block the test.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && write(fd, "STATE\n", 6) == 6) {
        char buffer[256];
        ssize_t got;
        // The answer may come in pieces; reading ends at the line break, at the end of the stream
        // or at the time-out.
        while (answer.find('\n') == std::string::npos && (got = read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}
