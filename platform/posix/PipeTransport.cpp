#include "platform/PipeTransport.h"

#include "platform/PipeName.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

const char kLocalServer[] = ".";

std::string EnvironmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool IsPlainServerByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.';
}

std::string EncodeServerName(const std::string &server)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : server) {
        if (IsPlainServerByte(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0F];
        }
    }
    return encoded;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, 0 once it has passed.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is ready for the given events or the deadline
// passes; false on time-out. Interrupted waits go on with the time left.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const int left = RemainingMs(deadline);
        if (left == 0)
            return false;
        pollfd entry{fd, events, 0};
        const int result = poll(&entry, 1, left);
        if (result > 0)
            return true; // readiness or an error; the next call reports which
        if (result < 0 && errno != EINTR)
            return false;
    }
}

bool PeerHasHungUp(int fd)
{
    pollfd entry{fd, POLLRDHUP, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP)) != 0;
}

bool PeerIsTrusted(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == geteuid() || peer.uid == 0;
}

} // namespace

std::string GetPipeDirectory()
{
    std::string directory = EnvironmentValue("QUORVEL_PIPE_DIR");
    if (directory.empty())
        directory = EnvironmentValue("XDG_RUNTIME_DIR");
    if (directory.empty())
        directory = "/tmp";
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

std::string GetPipeSocketPath(const std::string &pipeName)
{
    CPipeName parts;
    if (!SplitPipeName(pipeName, parts))
        return std::string();

    std::string path = GetPipeDirectory();
    if (path != "/")
        path += '/';
    path += parts.strName;
    if (parts.strServer != kLocalServer)
        path += '@' + EncodeServerName(parts.strServer);
    return path;
}

PipeHandle OpenPipe(const std::string &pipeName)
{
    const std::string path = GetPipeSocketPath(pipeName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return kNoPipe;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // Non-blocking, so that a server whose queue of waiting connections is
    // full makes the open fail at once instead of blocking the caller.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoPipe;
    int result;
    do
        result = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0 || !PeerIsTrusted(fd)) {
        close(fd);
        return kNoPipe;
    }
    return fd;
}

bool WritePipe(PipeHandle pipe, const void *data, std::size_t size, std::size_t &written)
{
    written = 0;
    if (pipe == kNoPipe)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPipeWriteTimeoutMs);
    for (;;) {
        const ssize_t sent = send(pipe, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            written = static_cast<std::size_t>(sent);
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!WaitFor(pipe, POLLOUT, deadline))
            return false;
    }
}

PipeRead ReadPipe(PipeHandle pipe, void *buffer, std::size_t size, std::size_t &received)
{
    received = 0;
    if (pipe == kNoPipe)
        return PipeRead::Broken;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPipeReadTimeoutMs);
    for (;;) {
        // The kernel drops the rest of a message longer than the room.
        const ssize_t count = recv(pipe, buffer, size, MSG_DONTWAIT);
        if (count > 0) {
            received = static_cast<std::size_t>(count);
            return PipeRead::Message;
        }
        if (count == 0) {
            // Both an empty message and the end of the connection read as 0.
            return PeerHasHungUp(pipe) ? PipeRead::Broken : PipeRead::Message;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return PipeRead::Broken;
        if (!WaitFor(pipe, POLLIN, deadline))
            return PipeRead::NoMessage;
    }
}

bool DiscardPipeInput(PipeHandle pipe)
{
    if (pipe == kNoPipe)
        return false;
    // Bounded: a peer that never stops sending must not hold the caller.
    constexpr int kMostMessages = 64;
    char scrap[64];
    for (int message = 0; message < kMostMessages; ++message) {
        const ssize_t count = recv(pipe, scrap, sizeof scrap, MSG_DONTWAIT);
        if (count > 0)
            continue;
        if (count == 0 && PeerHasHungUp(pipe))
            return false;
        if (count == 0)
            continue; // an empty message
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

void ClosePipe(PipeHandle pipe)
{
    // Not retried on EINTR: the descriptor is released either way.
    if (pipe != kNoPipe)
        close(pipe);
}

} // namespace platform
