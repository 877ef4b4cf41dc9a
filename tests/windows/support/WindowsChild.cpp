/*
 * Starts a process with its output sent to a log file, waits for it within a limit and ends it,
 * with helpers for paths, command lines, polling and process lists. Start creates the process
 * suspended, puts it into a job shared by all children and only then lets it run. The process
 * handle in m_info marks whether there is a child: Start sets it, the waits read it and Kill
 * clears it. RunToEnd goes through the whole cycle with a temporary log, which it reads back once
 * the child has been ended.
 */
#include "tests/windows/support/WindowsChild.h"

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

std::string WindowsPath(const std::string &path)
{
    // Only a leading slash marks a path to translate; a relative path keeps its forward slashes.
    if (path.empty() || path[0] != '/')
        return path;
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::string CommandLine(const std::string &program, const std::vector<std::string> &arguments)
{
    auto quote = [](const std::string &argument) {
        // An empty argument needs quotes, or it would vanish from the line. One without blanks or
        // quotes goes out as it is, backslashes included.
        if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
            return argument;
        std::string quoted = "\"";
        // Backslashes are held back until the next character is known, because they are special
        // only in front of a quote.
        std::size_t backslashes = 0;
        for (char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped.
            quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            quoted += c;
        }
        quoted.append(2 * backslashes, '\\');
        return quoted + "\"";
    };
    std::string line = quote(program);
    for (const std::string &argument : arguments)
        line += " " + quote(argument);
    return line;
}

std::string ReadWholeFile(const std::string &path)
{
    // Binary mode keeps CR LF as written. A file that cannot be opened gives an empty string, so
    // callers may poll a log that does not exist yet.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is tested before the clock, so it is tried at least once even with a zero
        // time-out, and once more after the last sleep.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

namespace {

// Every process a test starts belongs to this job: when the test ends in any
// way, even killed by a time-out, the system ends them with it.
HANDLE TestJob()
{
    // The handle is deliberately kept open for the life of the test process: closing the last
    // handle to the job is what ends its members.
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectA(nullptr, nullptr);
        if (created != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return created;
    }();
    return job;
}

} // namespace

WindowsChild::~WindowsChild()
{
    Kill();
}

bool WindowsChild::Start(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &logPath, const std::string &directory)
{
    // An object can be started again; the earlier child is ended first so that its handle is not
    // lost.
    Kill();
    // TRUE makes both handles below inheritable, without which the child could not use them as its
    // standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Appending from several processes at once (a COM server the program
    // starts inherits its output) keeps every line.
    HANDLE log = CreateFileA(logPath.empty() ? "NUL" : logPath.c_str(), FILE_APPEND_DATA, 
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
        if (log != INVALID_HANDLE_VALUE)
            CloseHandle(log);
        if (input != INVALID_HANDLE_VALUE)
            CloseHandle(input);
        return false;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = log;
    startup.hStdError = log;
    std::string line = CommandLine(program, arguments);
    // Suspended, the child cannot run any code before it is in the job, so processes it starts
    // later belong to the job as well.
    const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        directory.empty() ? nullptr : directory.c_str(), &startup, &m_info);
    // The child has its own inherited copies; these are closed whether or not it started.
    CloseHandle(log);
    CloseHandle(input);
    if (!started) {
        // A null process handle is the sign for "no child" in the other methods.
        m_info = PROCESS_INFORMATION{};
        return false;
    }
    if (TestJob() != nullptr)
        AssignProcessToJobObject(TestJob(), m_info.hProcess);
    ResumeThread(m_info.hThread);
    CloseHandle(m_info.hThread);
    m_info.hThread = nullptr;
    return true;
}

bool WindowsChild::IsRunning() const
{
    // A zero wait only asks for the state: a time-out means the process has not ended.
    return m_info.hProcess != nullptr && WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> WindowsChild::WaitForExit(std::chrono::milliseconds timeout)
{
    if (m_info.hProcess == nullptr)
        return std::nullopt;
    // The handle stays open after either result, so the caller may wait again or call Kill.
    if (WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

void WindowsChild::Kill()
{
    if (m_info.hProcess == nullptr)
        return;
    if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_info.hProcess, 1);
        // TerminateProcess only begins the ending; the wait, at most ten seconds, lets it finish
        // before the handle is closed.
        WaitForSingleObject(m_info.hProcess, 10000);
    }
    CloseHandle(m_info.hProcess);
    // Clearing the record makes a second Kill, such as the one in the destructor, do nothing.
    m_info = PROCESS_INFORMATION{};
}

int RunToEnd(const std::string &program, const std::vector<std::string> &arguments, std::string *output,
             std::chrono::milliseconds timeout)
{
    static std::atomic<unsigned> counter{0};
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    // The process id separates test programs running side by side, the counter the runs within one
    // of them.
    const std::string logPath = std::string(temp) + "quorvel-run-" + std::to_string(GetCurrentProcessId()) + "-"
                                + std::to_string(counter++) + ".log";
    // Start appends, so a leftover file of the same name would show up in this run's output.
    DeleteFileA(logPath.c_str());
    WindowsChild child;
    int result = -1;
    std::string failure;
    if (child.Start(program, arguments, logPath)) {
        const std::optional<DWORD> code = child.WaitForExit(timeout);
        // The result is -1 both for a time-out and for a failed start; the text in failure tells
        // them apart.
        result = code ? static_cast<int>(*code) : -1;
        if (!code)
            failure = "(" + program + " still ran after " + std::to_string(timeout.count()) + " ms: ended)\n";
        // The child is ended before the log is read, so it can add nothing afterwards. If it has
        // already exited, this only closes the handle.
        child.Kill();
    } else {
        failure = "(" + program + " cannot be started: error " + std::to_string(GetLastError()) + ")\n";
    }
    if (output != nullptr)
        *output = ReadWholeFile(logPath) + failure;
    DeleteFileA(logPath.c_str());
    return result;
}

std::vector<DWORD> ProcessesNamed(const std::string &exeName)
{
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    auto lower = [](std::string text) {
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char can hold.
        for (char &c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string wanted = lower(exeName);
    PROCESSENTRY32 entry{};
    // Process32First fails unless the size of the structure is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lower(entry.szExeFile) == wanted)
            ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}
