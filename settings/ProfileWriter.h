#pragma once
// Writes to the profile that never hold up the caller's thread (the window's,
// which runs the poll cycle too) for another writer's lock. A write finds the
// lock free and is done at once, as before; one that finds it taken (another
// user's copy is writing) goes to a thread of its own, which waits for the
// lock and writes under it, never without it. Once a write waits, the ones
// after it for the same profile wait behind it, so that they reach the file
// in the order made, the later value of a key winning.
#include "platform/PrivateProfile.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CProfileWriter
{
public:
    // The one writer of the process.
    static CProfileWriter &Instance();

    CProfileWriter() = default;
    // Writes what still waits before the process ends.
    ~CProfileWriter();
    CProfileWriter(const CProfileWriter &) = delete;
    CProfileWriter &operator=(const CProfileWriter &) = delete;

    // False only when the write failed at once (the file cannot be read or
    // written); true when it was stored or waits for the lock.
    [[nodiscard]] bool Write(const std::string &path, std::vector<platform::ProfileEntry> entries);

    // Whether a write that waited for the lock failed since the last call;
    // the caller reports it.
    [[nodiscard]] bool TakeLateFailure(const std::string &path);
    // Returns once nothing waits for the profile (for tests and the end).
    void Drain(const std::string &path);

private:
    struct Waiting
    {
        std::string path;
        std::vector<platform::ProfileEntry> entries;
    };
    void Run();
    bool Waits(const std::string &path) const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Waiting> m_waiting;
    std::vector<std::string> m_lateFailures;
    bool m_bEnding = false;
    std::thread m_thread;
};
