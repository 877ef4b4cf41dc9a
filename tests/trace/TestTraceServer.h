#pragma once
// A small trace server for tests: listens on a SOCK_SEQPACKET socket, records
// every message with the connection it came on, and answers poll requests
// with a configurable reply. Runs its own thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestTraceServer
{
public:
    struct Message
    {
        int connection; // 0 for the first accepted connection, and so on
        std::string bytes;
        bool operator==(const Message &) const = default;
    };

    // Listens on path (an existing file there is replaced).
    explicit TestTraceServer(std::string path);
    ~TestTraceServer();
    TestTraceServer(const TestTraceServer &) = delete;
    TestTraceServer &operator=(const TestTraceServer &) = delete;

    // The messages sent for each poll request, in order; none: polls get no answer.
    void SetPollReplies(std::vector<std::string> replies);
    // From now on nothing more is read (connections are still accepted).
    // Sync does not work afterwards.
    void StopReading();
    // Closes every accepted connection.
    void DropConnections();

    // Returns once everything that clients had sent before the call has been
    // read and recorded: a probe connection is made and a marker sent on it;
    // connections are accepted in order and all readable ones are drained in
    // each round, so by the time the marker is seen, so is all earlier data.
    void Sync();

    std::vector<Message> Messages() const;
    std::vector<std::string> MessagesOn(int connection) const;
    int ConnectionCount() const;
    int ClosedConnectionCount() const;
    const std::string &Path() const { return m_path; }

private:
    void Run();
    void AcceptAll();
    // Reads all pending messages of connection index; false when it ended.
    bool Drain(std::size_t index);

    std::string m_path;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_clientFds; // -1 once closed
    std::vector<bool> m_isProbe;
    std::vector<Message> m_messages;
    std::vector<std::string> m_pollReplies{std::string(8, '\0')};
    bool m_reading = true;
    bool m_dropRequested = false;
    bool m_stop = false;
    int m_markersSeen = 0;
    int m_closedConnections = 0;
};

// The 8 bytes of a full poll reply.
std::string PollReply(std::uint32_t state, std::uint32_t second);
