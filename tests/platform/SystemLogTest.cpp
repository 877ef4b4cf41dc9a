// The system's log through syslog(3), read back from a real log socket. The
// C library always writes to /dev/log, so the writer runs in a child with a
// mount namespace of its own, where /dev is a fresh directory holding the
// test's socket; the machine's own log is never touched.
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Exit codes of the child.
constexpr int kNoNamespace = 77;
constexpr int kFailed = 1;

struct Entry
{
    platform::SystemLogLevel level;
    unsigned id;
    std::string text;
};

// In the child: writes the entries through CSystemLog and sends what the log
// socket received to the parent's pipe, one datagram per line.
[[noreturn]] void WriteInPrivateNamespace(int out, const std::vector<Entry> &entries)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", "/dev", "tmpfs", 0, nullptr) != 0)
        _exit(kNoNamespace);
    const int sock = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        _exit(kFailed);
    {
        platform::CSystemLog log;
        for (const Entry &entry : entries)
            log.Write(entry.level, entry.id, entry.text);
    }
    for (std::size_t received = 0; received < entries.size(); ++received) {
        char buffer[2048];
        const ssize_t size = recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (size <= 0)
            _exit(kFailed);
        std::string line(buffer, static_cast<std::size_t>(size));
        line += '\n';
        if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            _exit(kFailed);
    }
    _exit(0);
}

// What the log socket received for the entries, one datagram a line; empty
// with `skipped` set where no private namespace can be had.
std::vector<std::string> Capture(const std::vector<Entry> &entries, pid_t &writer, bool &skipped)
{
    skipped = false;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        close(pipeEnds[0]);
        WriteInPrivateNamespace(pipeEnds[1], entries);
    }
    writer = child;
    close(pipeEnds[1]);
    std::string received;
    char buffer[4096];
    for (ssize_t size; (size = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(size));
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {};
    skipped = WEXITSTATUS(status) == kNoNamespace;
    if (WEXITSTATUS(status) != 0)
        return {};
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(received.substr(start, end - start));
    return lines;
}

TEST(SystemLogTest, EntriesReachTheLogSocketWithIdentAndPriority)
{
    pid_t child = 0;
    bool skipped = false;
    const std::vector<std::string> lines = Capture(
        {{platform::SystemLogLevel::Information, 1, "Quorvel started"},
         {platform::SystemLogLevel::Warning, 5, "Paging server not found: 0x80040154"},
         {platform::SystemLogLevel::Error, 8,
          "Command not handed over: [send2(\"T\",\"Pump 3\",\"\",0,\"Quorvel\",\"N|P3\",)]"}},
        child, skipped);
    if (skipped)
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    ASSERT_EQ(lines.size(), 3u);
    // <facility * 8 + severity>: user (1) with info (6), warning (4), err (3).
    const std::string pid = "quorvel[" + std::to_string(child) + "]: ";
    struct Expected
    {
        const char *priority;
        const char *text;
    };
    const Expected expected[] = {
        {"<14>", "Quorvel started"},
        {"<12>", "Paging server not found: 0x80040154"},
        {"<11>", "Command not handed over: [send2(\"T\",\"Pump 3\",\"\",0,\"Quorvel\",\"N|P3\",)]"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind(expected[i].priority, 0), 0u);
        EXPECT_NE(lines[i].find(pid + expected[i].text), std::string::npos);
    }
}

// A node's text with a line break and a terminal's escape sequences: one
// entry, its control characters written out, nothing that reads as an
// entry of its own.
TEST(SystemLogTest, ControlCharactersOfATextCannotForgeAnEntry)
{
    const std::string forged = "<11>Jan  3 12:00:00 quorvel[1]: Quorvel ended";
    pid_t child = 0;
    bool skipped = false;
    const std::vector<std::string> lines =
        Capture({{platform::SystemLogLevel::Error, 8,
                  "Command not handed over: [send2(\"T\",\"Pump\r\n" + forged
                      + "\x1B[2J\xC2\x9B\",\"\",0,\"Quorvel\",\"N|P3\",)]"}},
                child, skipped);
    if (skipped)
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("quorvel[" + std::to_string(child)
                            + "]: Command not handed over: "
                              "[send2(\"T\",\"Pump\\x0D\\x0A"
                            + forged + "\\x1B[2J\\xC2\\x9B\","),
              std::string::npos)
        << lines[0];
    for (const char control : {'\r', '\x1B'})
        EXPECT_EQ(lines[0].find(control), std::string::npos) << lines[0];
}

TEST(SystemLogTest, WritingWithoutALogDaemonGoesOn)
{
    // Here /dev/log may be missing; the entry is dropped and nothing fails.
    platform::CSystemLog log;
    log.Write(platform::SystemLogLevel::Error, 8, "no log daemon to take this");
    SUCCEED();
}

} // namespace
