/*
 * Starts programs with fork and execve, polls waitpid for their end and turns the wait status into
 * one number. Start and RunCommand both launch through Spawn, but Start keeps the process in the
 * object, while RunCommand waits for the end and hands back the output from a temporary file.
 * m_exitStatus stays empty until the process is reaped; from then on its pid is neither signalled
 * nor waited for.
 */
#include "tests/e2e/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pointers lead into the strings' own buffers, so items must stay alive and unchanged while
// the list is used. execve needs the closing null.
std::vector<char *> PointerList(std::vector<std::string> &items)
{
    std::vector<char *> pointers;
    for (auto &item : items)
        pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A process ended by SIGKILL (9) gives 128 + 9 = 137.
int DecodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// A failure in the child cannot throw here; it shows as exit status 126 (directory or user change)
// or 127 (execve).
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> environment, int outputFd,
            const std::string &directory, int runAsUid)
{
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    auto args = PointerList(argv);
    auto env = PointerList(environment);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // In a process group of its own, the child gets no Ctrl-C typed for the tests.
        setpgid(0, 0);
        if (outputFd >= 0) {
            dup2(outputFd, STDOUT_FILENO);
            dup2(outputFd, STDERR_FILENO);
        }
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(126);
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (runAsUid >= 0 && geteuid() == 0) {
            if (setgid(static_cast<gid_t>(runAsUid)) != 0 || setuid(static_cast<uid_t>(runAsUid)) != 0)
                _exit(126);
        }
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    return pid;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_exitStatus)
        Stop(std::chrono::milliseconds(2000));
}

void ChildProcess::Start(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
                         const std::string &logFile, const std::string &directory, int runAsUid)
{
    const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + logFile);
    m_pid = Spawn(argv, environment, fd, directory, runAsUid);
    // Without this, an object started again would report the previous run's status.
    m_exitStatus.reset();
    close(fd);
}

bool ChildProcess::IsRunning()
{
    // A zero timeout still polls once, and that poll reaps a finished process.
    return m_pid > 0 && !WaitForExit(std::chrono::milliseconds(0));
}

void ChildProcess::Signal(int signal)
{
    if (m_pid > 0 && !m_exitStatus)
        kill(m_pid, signal);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    // waitpid delivers a status once, so later calls get the stored one.
    if (m_exitStatus || m_pid <= 0)
        return m_exitStatus;
    WaitUntil([&] {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            m_exitStatus = DecodeStatus(status);
        return m_exitStatus.has_value();
    }, timeout);
    return m_exitStatus;
}

void ChildProcess::Stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0 || m_exitStatus)
        return;
    kill(m_pid, SIGTERM);
    if (!WaitForExit(grace)) {
        kill(m_pid, SIGKILL);
        WaitForExit(std::chrono::milliseconds(5000));
    }
}

int RunCommand(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
               std::string *output, std::chrono::milliseconds timeout)
{
    char path[] = "/tmp/quorvel-e2e-run.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    ChildProcess child;
    const pid_t pid = Spawn(argv, environment, fd, {}, -1);
    close(fd);
    int status = 0;
    int result = -1;
    const bool ended = WaitUntil([&] {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            result = DecodeStatus(status);
        return done == pid;
    }, timeout);
    // After a timeout the result stays -1; the blocking wait reaps the killed process.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (output)
        *output = ReadWholeFile(path);
    unlink(path);
    return result;
}

// A file that cannot be opened gives empty text, just as an empty file does.
std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
