#pragma once
// A child process for whole-program tests: started with its own environment,
// its standard output and error going to a file, ended when the object goes.
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    // Starts argv[0] with exactly `environment` (NAME=value entries) in
    // `directory`. Output and errors are appended to `logFile`. runAsUid >= 0
    // drops to that user in the child first (only when running as root).
    void Start(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
               const std::string &logFile, const std::string &directory = {}, int runAsUid = -1);

    pid_t Pid() const { return m_pid; }
    bool IsRunning();
    void Signal(int signal);
    // The exit status (WEXITSTATUS, or 128 + signal) once the process ended
    // within the time, or nothing.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after the grace time.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

private:
    pid_t m_pid = -1;
    std::optional<int> m_exitStatus;
};

// Runs a command to its end and returns its exit status; output goes to
// `output` when given.
int RunCommand(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
               std::string *output = nullptr,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

std::string ReadWholeFile(const std::string &path);

// Polls `condition` every 20 ms until it holds or the time is up.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}
