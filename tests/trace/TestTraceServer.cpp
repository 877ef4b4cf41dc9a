/*
 * Runs a trace server on a Unix socket that keeps whole messages and answers polls. One thread
 * accepts, reads and closes client connections, while the test's calls set flags under m_mutex and
 * write a byte to a pipe to wake it. After each round the thread signals m_changed, on which
 * DropConnections and Sync wait. Connections are numbered in the order they were accepted, leaving
 * out the probes that Sync opens.
 */
#include "tests/trace/TestTraceServer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Recognised by its contents alone, so a client must not send this text as a message of its own.
const char kMarker[] = "sync-marker";

sockaddr_un AddressOf(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating null has to fit as well, hence >= and the extra byte copied below.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

} // namespace

// Lays out both numbers with the lowest byte first, whatever the machine's byte order: a state of
// 0x80000001 gives the bytes 01 00 00 80, and second follows from byte 4.
std::string PollReply(std::uint32_t state, std::uint32_t second)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(state >> (8 * i));
        bytes[4 + i] = static_cast<char>(second >> (8 * i));
    }
    return bytes;
}

TestTraceServer::TestTraceServer(std::string path)
    : m_path(std::move(path))
{
    // bind fails on a path that exists, so a socket file left behind is removed first.
    unlink(m_path.c_str());
    m_listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(m_path);
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || listen(m_listenFd, 16) != 0 || pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("test trace server cannot listen on " + m_path + ": " + std::strerror(errno));
    // Started last, because Run uses the listening socket and the wake pipe at once.
    m_thread = std::thread([this] { Run(); });
}

TestTraceServer::~TestTraceServer()
{
    {
        std::lock_guard lock(m_mutex);
        // Set before the byte is written, so the thread finds it when it wakes.
        m_stop = true;
    }
    (void)!write(m_wakeFds[1], "x", 1);
    // After the join nothing else uses the descriptors, so they can be closed without the lock.
    m_thread.join();
    for (int fd : m_clientFds)
        if (fd >= 0)
            close(fd);
    close(m_listenFd);
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
    unlink(m_path.c_str());
}

void TestTraceServer::SetPollReplies(std::vector<std::string> replies)
{
    std::lock_guard lock(m_mutex);
    m_pollReplies = std::move(replies);
}

// Lets messages pile up in the sockets, so that a client's writes can run into a full buffer. The
// byte wakes a thread waiting in poll, which then leaves the clients out of its next wait.
void TestTraceServer::StopReading()
{
    {
        std::lock_guard lock(m_mutex);
        m_reading = false;
    }
    (void)!write(m_wakeFds[1], "x", 1);
}

void TestTraceServer::DropConnections()
{
    std::unique_lock lock(m_mutex);
    m_dropRequested = true;
    (void)!write(m_wakeFds[1], "x", 1);
    // Returns only once the thread has closed the connections and cleared the flag; the wait gives
    // up the mutex so that it can.
    m_changed.wait(lock, [this] { return !m_dropRequested; });
}

// Returns when everything sent before the call has been recorded. The probe connects after the
// existing clients, and connections are drained in the order accepted, so its marker is read after
// their earlier messages. Must not be called after StopReading, as the marker would never be read.
void TestTraceServer::Sync()
{
    const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(m_path);
    if (connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("probe cannot connect");
    std::unique_lock lock(m_mutex);
    // Taken before the marker is sent; afterwards the thread might already have counted it, and
    // the wait would be for one more.
    const int target = m_markersSeen + 1;
    lock.unlock();
    if (send(probe, kMarker, sizeof kMarker - 1, MSG_NOSIGNAL) < 0)
        throw std::runtime_error("probe cannot send");
    lock.lock();
    m_changed.wait(lock, [&] { return m_markersSeen >= target; });
    lock.unlock();
    close(probe);
}

std::vector<TestTraceServer::Message> TestTraceServer::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::string> TestTraceServer::MessagesOn(int connection) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    for (const Message &message : m_messages)
        if (message.connection == connection)
            result.push_back(message.bytes);
    return result;
}

int TestTraceServer::ConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (bool probe : m_isProbe)
        count += probe ? 0 : 1;
    return count;
}

int TestTraceServer::ClosedConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_closedConnections;
}

void TestTraceServer::Run()
{
    for (;;) {
        std::vector<pollfd> fds{{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        bool reading;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            // One copy serves the whole round, so that the wait and the draining below agree.
            reading = m_reading;
            // A connection left out of the wait entirely: one that has hung
            // up would otherwise wake every round.
            if (reading)
                for (int fd : m_clientFds)
                    fds.push_back({fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        char scrap[16];
        // Emptied before the drop flag is looked at: a request made later writes a new byte, which
        // ends the next poll at once.
        while (read(m_wakeFds[0], scrap, sizeof scrap) > 0) {
        }

        std::unique_lock lock(m_mutex);
        if (m_dropRequested) {
            for (int &fd : m_clientFds)
                if (fd >= 0) {
                    close(fd);
                    // The slot stays, marked -1, because positions in m_clientFds match those in
                    // m_isProbe and give the connection numbers.
                    fd = -1;
                    ++m_closedConnections;
                }
            m_dropRequested = false;
        }
        lock.unlock();

        AcceptAll();
        if (reading) {
            // Every connection, not only those poll reported, in the order
            // they were accepted.
            lock.lock();
            const std::size_t count = m_clientFds.size();
            lock.unlock();
            for (std::size_t i = 0; i < count; ++i)
                Drain(i);
        }
        lock.lock();
        m_changed.notify_all();
    }
}

void TestTraceServer::AcceptAll()
{
    for (;;) {
        // The listening socket does not block, so this fails once the queue is empty and ends the
        // loop.
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::lock_guard lock(m_mutex);
        m_clientFds.push_back(fd);
        m_isProbe.push_back(false);
    }
}

bool TestTraceServer::Drain(std::size_t index)
{
    std::unique_lock lock(m_mutex);
    const int fd = m_clientFds[index];
    lock.unlock();
    if (fd < 0)
        return false;
    // recv cuts a message that is longer than the buffer and loses the rest, so this must hold the
    // largest message a test sends.
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        // A writer that keeps up would keep this loop going for ever: once
        // told to stop reading, it stops after the message in hand.
        lock.lock();
        const bool reading = m_reading;
        lock.unlock();
        if (!reading)
            return true;
        const ssize_t count = recv(fd, buffer.data(), buffer.size(), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return true; // nothing more for now
        lock.lock();
        if (count == 0) {
            // A count of 0 means either an empty message or the end of the connection. Only a
            // hang-up closes it; otherwise the empty message is recorded like any other.
            pollfd entry{fd, POLLRDHUP, 0};
            if (poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP)) != 0) {
                close(fd);
                m_clientFds[index] = -1;
                if (!m_isProbe[index])
                    ++m_closedConnections;
                return false;
            }
        }
        const std::string bytes(buffer.data(), static_cast<std::size_t>(count));
        if (bytes == kMarker) {
            m_isProbe[index] = true;
            ++m_markersSeen;
            lock.unlock();
            continue;
        }
        int connection = 0;
        // Counts the earlier connections that are not probes: with a client, a probe and a client
        // accepted in turn, the last has index 2 and number 1.
        for (std::size_t i = 0; i < index; ++i)
            connection += m_isProbe[i] ? 0 : 1;
        m_messages.push_back({connection, bytes});
        // Copied under the lock and sent without it, so a test can go on calling the server
        // meanwhile. The list is not used up: each poll gets all the replies again.
        const std::vector<std::string> replies = bytes == "\x02" ? m_pollReplies : std::vector<std::string>();
        lock.unlock();
        for (const std::string &reply : replies)
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}
