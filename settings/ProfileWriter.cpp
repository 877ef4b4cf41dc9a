/*
 * Writes profile entries on the caller's thread when the profile's lock is free, and otherwise
 * queues them for one background thread. A mutex guards the queue, the ending flag and the late
 * failures, and is released during file access so that callers can go on queueing. One condition
 * variable wakes both the thread and callers waiting in Drain.
 */
#include "settings/ProfileWriter.h"

#include <algorithm>
#include <utility>

CProfileWriter &CProfileWriter::Instance()
{
    static CProfileWriter writer;
    return writer;
}

CProfileWriter::~CProfileWriter()
{
    {
        const std::lock_guard guard(m_mutex);
        m_bEnding = true;
        m_changed.notify_all();
    }
    // Joined with the mutex released, because Run needs it to finish.
    if (m_thread.joinable())
        m_thread.join();
}

bool CProfileWriter::Waits(const std::string &path) const
{
    // A write being made stays in the list until it is done.
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [&path](const Waiting &waiting) { return waiting.path == path; });
}

bool CProfileWriter::Write(const std::string &path, std::vector<platform::ProfileEntry> entries)
{
    std::unique_lock guard(m_mutex);
    // With older entries queued for this path, a direct write would later be overwritten by them,
    // so these go behind.
    if (!Waits(path)) {
        guard.unlock();
        switch (platform::PrivateProfileTryWriteStrings(entries, path)) {
        case platform::ProfileWrite::Stored:
            return true;
        case platform::ProfileWrite::Failed:
            return false;
        case platform::ProfileWrite::LockBusy:
            break;
        }
        guard.lock();
    }
    m_waiting.push_back({path, std::move(entries)});
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_changed.notify_all();
    return true;
}

void CProfileWriter::Run()
{
    std::unique_lock guard(m_mutex);
    for (;;) {
        m_changed.wait(guard, [this] { return !m_waiting.empty() || m_bEnding; });
        // Empty here means ending: queued writes are still made before the thread exits.
        if (m_waiting.empty())
            return;
        // Every write for the same profile that waits goes in one, in order.
        const std::string path = m_waiting.front().path;
        std::vector<platform::ProfileEntry> entries;
        for (const Waiting &waiting : m_waiting) {
            if (waiting.path == path)
                entries.insert(entries.end(), waiting.entries.begin(), waiting.entries.end());
        }
        // Only this thread removes entries, so later arrivals start at this index. With 2 taken
        // and 1 added meanwhile, index 2 stays even for the same path.
        const std::size_t taken = m_waiting.size();
        guard.unlock();
        const bool stored = platform::PrivateProfileWriteStrings(entries, path);
        guard.lock();
        // What came meanwhile stays, for the next round.
        std::deque<Waiting> rest;
        for (std::size_t index = 0; index < m_waiting.size(); ++index) {
            if (index >= taken || m_waiting[index].path != path)
                rest.push_back(std::move(m_waiting[index]));
        }
        m_waiting = std::move(rest);
        // Write has already returned true, so the failure is kept for TakeLateFailure.
        if (!stored)
            m_lateFailures.push_back(path);
        m_changed.notify_all();
    }
}

bool CProfileWriter::TakeLateFailure(const std::string &path)
{
    const std::lock_guard guard(m_mutex);
    const auto found = std::find(m_lateFailures.begin(), m_lateFailures.end(), path);
    if (found == m_lateFailures.end())
        return false;
    m_lateFailures.erase(found);
    return true;
}

void CProfileWriter::Drain(const std::string &path)
{
    std::unique_lock guard(m_mutex);
    // Returns after failed writes too.
    m_changed.wait(guard, [&] { return !Waits(path); });
}
