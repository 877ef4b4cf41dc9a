// quorvel-trace: listens on the trace socket, answers polls and prints every
// diagnostic line with a time stamp and the sending process's id.
#include "platform/PipeTransport.h"
#include "sim/trace/TraceClientDecoder.h"
#include "sim/trace/TraceViewerOptions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char kProgram[] = "quorvel-trace";
const char kPipeName[] = "veltrano.VIGL4";
const std::size_t kMaxClients = 64;
// The longest message taken whole; a longer one reaches the decoder marked as truncated.
const std::size_t kReceiveBuffer = 64 * 1024;

const char kUsage[] =
    "Usage: quorvel-trace [OPTION]...\n"
    "A trace server for Quorvel. It listens on the trace socket, answers the\n"
    "program's polls, and prints each diagnostic line it receives on standard\n"
    "output as\n"
    "  YYYY-MM-DD HH:MM:SS.mmm [PID] text\n"
    "where PID is the process id of the sender. Connections, disconnections\n"
    "and malformed messages are reported on standard error.\n"
    "\n"
    "Options:\n"
    "  --server NAME     listen where a program whose profile holds\n"
    "                    TraceServer=NAME (section VIGL) connects; default \".\"\n"
    "  --socket PATH     listen on PATH instead\n"
    "  --state N         server state in each poll reply (default 1)\n"
    "  --value N         second value in each poll reply (default 0)\n"
    "  --reply-bytes N   length of each poll reply: 8 (default), 4, 2, or 0\n"
    "                    for no reply at all\n"
    "  -h, --help        show this text and end\n"
    "\n"
    "The socket for server \".\" is DIR/veltrano.VIGL4, for any other NAME\n"
    "DIR/veltrano.VIGL4@NAME with every byte of NAME other than A-Z a-z 0-9\n"
    "- _ . written as %XX. DIR is $QUORVEL_PIPE_DIR, else $XDG_RUNTIME_DIR,\n"
    "else /tmp. The socket is made readable and writable by its owner only.\n"
    "N is decimal, or hexadecimal after 0x; negative values are allowed.\n"
    "\n"
    "Ends on SIGINT, SIGTERM or SIGHUP and removes its socket.\n";

// Has no destructor that closes fd: whoever removes a client from the map closes it as well.
struct Client
{
    int fd;
    pid_t pid;
    TraceClientDecoder decoder;
};

// Ends with status 2, which sets a bad command line apart from the failures that end with 1
// through Fail.
[[noreturn]] void UsageError(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n\n%s", kProgram, message.c_str(), kUsage);
    std::exit(2);
}

[[noreturn]] void Fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::exit(1);
}

TraceViewerOptions ParseOptions(int argc, char **argv)
{
    TraceViewerOptions options;
    const std::string error =
        ParseTraceViewerOptions(std::vector<std::string>(argv + 1, argv + argc), "--socket", "path", options);
    if (!error.empty())
        UsageError(error);
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::exit(0);
    }
    return options;
}

std::string TimeStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    char stamp[48];
    // Whole milliseconds, cut and not rounded: 987654321 ns gives .987.
    std::snprintf(stamp, sizeof stamp, "%s.%03ld", date, now.tv_nsec / 1000000L);
    return stamp;
}

void Note(pid_t pid, const std::string &text)
{
    std::fprintf(stderr, "%s [%ld] %s\n", TimeStamp().c_str(), static_cast<long>(pid), text.c_str());
}

// False when standard output is gone (a closed pipe): time to end.
bool PrintLines(pid_t pid, const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        std::fputs(FormatTraceLine(TimeStamp(), static_cast<long>(pid), line).c_str(), stdout);
    // Flushing here makes a closed pipe show up now rather than with some later client's lines.
    return std::fflush(stdout) == 0;
}

sockaddr_un AddressOf(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its NUL: where sun_path has 108 bytes, 107 fit.
    if (path.size() >= sizeof address.sun_path)
        Fail("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Removes a socket left behind by a server that is gone; refuses to touch
// anything else.
void ClearStaleSocket(const std::string &path)
{
    struct stat info{};
    // lstat does not follow a symbolic link, so a link is refused below even if it leads to a
    // socket.
    if (lstat(path.c_str(), &info) != 0)
        return;
    if (!S_ISSOCK(info.st_mode))
        Fail(path + " exists and is not a socket");
    const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    const int result = connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = errno;
    close(probe);
    // Connecting tells a live server from a leftover file. EAGAIN comes from a listener whose
    // queue is full, so it counts as alive; ECONNREFUSED means the file is there but nobody
    // listens, and only then is it removed.
    if (result == 0 || error == EAGAIN)
        Fail("another trace server listens on " + path);
    if (error != ECONNREFUSED)
        Fail("cannot use " + path + ": " + std::strerror(error));
    unlink(path.c_str());
}

int Listen(const std::string &path, struct stat &bound)
{
    ClearStaleSocket(path);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail(std::string("cannot create a socket: ") + std::strerror(errno));
    const sockaddr_un address = AddressOf(path);
    // Owner only: other users may neither send lines nor read replies.
    const mode_t oldMask = umask(0077);
    const int result = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = errno;
    umask(oldMask);
    if (result != 0)
        Fail("cannot listen on " + path + ": " + std::strerror(error));
    if (listen(fd, 16) != 0)
        Fail("cannot listen on " + path + ": " + std::strerror(errno));
    // Device and inode identify this very socket for RemoveOwnSocket at the end.
    stat(path.c_str(), &bound);
    return fd;
}

// Compares inode and device with those noted in bound, to leave alone a file that has taken the
// path since.
void RemoveOwnSocket(const std::string &path, const struct stat &bound)
{
    struct stat now{};
    if (lstat(path.c_str(), &now) == 0 && now.st_ino == bound.st_ino && now.st_dev == bound.st_dev)
        unlink(path.c_str());
}

void AcceptClients(int listenFd, std::map<int, Client> &clients, const PollAnswer &answer)
{
    // One wake-up may stand for several waiting connections. The listening socket does not block,
    // so accept4 fails once the queue is empty and ends the loop.
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
            close(fd);
            continue;
        }
        if (peer.uid != geteuid() && peer.uid != 0) {
            Note(peer.pid, "refused: belongs to user " + std::to_string(peer.uid));
            close(fd);
            continue;
        }
        // Counted after accepting, so that a surplus client is closed at once instead of waiting
        // in the queue.
        if (clients.size() >= kMaxClients) {
            Note(peer.pid, "refused: too many clients");
            close(fd);
            continue;
        }
        clients.emplace(fd, Client{fd, peer.pid, TraceClientDecoder(answer)});
        Note(peer.pid, "connected");
    }
}

// Reads what the client sent; false when the connection has ended or output failed.
bool ServeClient(Client &client, std::vector<char> &buffer, bool &outputFailed)
{
    for (;;) {
        // With MSG_TRUNC the count is the message's full length even when the buffer is smaller: a
        // message of 70000 bytes gives 70000, of which 65536 are stored, and truncated is true.
        const ssize_t count = recv(client.fd, buffer.data(), buffer.size(), MSG_TRUNC);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // Nothing more to read for now keeps the client; other errors end it.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (count == 0) {
            // On this socket type a count of 0 is either an empty message or the end of the
            // connection. Polling without waiting tells which: unless the peer has hung up, the
            // empty message goes on to the decoder.
            pollfd entry{client.fd, POLLRDHUP, 0};
            if (poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP)) != 0)
                return false;
        }
        const bool truncated = static_cast<std::size_t>(count) > buffer.size();
        const std::size_t stored = truncated ? buffer.size() : static_cast<std::size_t>(count);
        TraceClientDecoder::Outcome outcome = client.decoder.Handle(std::string(buffer.data(), stored), truncated);
        // MSG_DONTWAIT keeps a client that does not read its replies from holding up the others; a
        // reply that finds no room is dropped.
        if (!outcome.reply.empty())
            send(client.fd, outcome.reply.data(), outcome.reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (!outcome.note.empty())
            Note(client.pid, outcome.note);
        if (!PrintLines(client.pid, outcome.lines)) {
            outputFailed = true;
            return false;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const TraceViewerOptions options = ParseOptions(argc, argv);
    std::string path = options.endpoint;
    if (path.empty()) {
        // The default server "." gives \\.\pipe\veltrano.VIGL4 as the name to turn into a path.
        path = platform::GetPipeSocketPath("\\\\" + options.server + "\\pipe\\" + kPipeName);
        if (path.empty())
            UsageError("invalid server name \"" + options.server + "\"");
    }

    // Without this, writing to a closed pipe would kill the process before PrintLines could report
    // it and the socket be removed.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    // The signals must be blocked to arrive through signalFd instead of ending the process. Doing
    // so before Listen means that one arriving during start-up stays pending until the loop sees
    // it, and the socket still gets removed.
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    const int signalFd = signalfd(-1, &endSignals, SFD_CLOEXEC);
    if (signalFd < 0)
        Fail(std::string("cannot watch signals: ") + std::strerror(errno));

    struct stat bound{};
    const int listenFd = Listen(path, bound);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::fputs(ListeningNote(path, options.answer).c_str(), stderr);

    std::map<int, Client> clients;
    std::vector<char> buffer(kReceiveBuffer);
    int exitCode = 0;
    for (bool running = true; running;) {
        // Built anew each round: the signals at 0, the listening socket at 1, clients from 2 on. A
        // client accepted in this round is first polled in the next.
        std::vector<pollfd> fds{{signalFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        for (const auto &entry : clients)
            fds.push_back({entry.first, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            Fail(std::string("poll failed: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0)
            break;
        if (fds[1].revents != 0)
            AcceptClients(listenFd, clients, options.answer);
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            auto found = clients.find(fds[i].fd);
            if (found == clients.end())
                continue;
            Client &client = found->second;
            bool outputFailed = false;
            if (ServeClient(client, buffer, outputFailed))
                continue;
            // Finish gives up the line still open, which is printed before the disconnection is
            // noted. After failed output it is not called.
            if (outputFailed || !PrintLines(client.pid, client.decoder.Finish())) {
                exitCode = 1;
                running = false;
                break;
            }
            Note(client.pid, "disconnected");
            close(client.fd);
            // client refers into the map and is no longer valid after this.
            clients.erase(found);
        }
    }

    for (auto &entry : clients)
        close(entry.first);
    close(listenFd);
    RemoveOwnSocket(path, bound);
    return exitCode;
}
