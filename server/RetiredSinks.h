#pragma once
// Event sinks a link has taken out of service. The window revokes a sink
// from inside its own event handler, so a call may still run in it: each is
// kept until no call runs inside it any more, and freed at the link's next
// call.
#include <algorithm>
#include <utility>
#include <vector>

// SinkPtr: an owning pointer to a sink with IsDispatching().
template <typename SinkPtr> class CRetiredSinks
{
public:
    void Add(SinkPtr sink) { m_sinks.push_back(std::move(sink)); }

    // Frees those no call runs in any more.
    void Purge()
    {
        std::erase_if(m_sinks, [](const SinkPtr &sink) { return !sink->IsDispatching(); });
    }

    // At the link's end: hands each sink still inside a call to leave, which
    // lets it live on until that call has returned, and frees the others.
    template <typename Leave> void Release(Leave leave)
    {
        for (SinkPtr &sink : m_sinks) {
            if (sink->IsDispatching())
                leave(std::move(sink));
        }
        m_sinks.clear();
    }

private:
    std::vector<SinkPtr> m_sinks;
};
