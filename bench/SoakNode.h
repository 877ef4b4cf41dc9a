#pragma once
// The node's side of the whole-program soaks on both systems: alarms raised
// straight into the simulated node's store on a ring of tags, its queue
// read, and the loop that keeps the queue a little ahead of the poll cycle
// and acknowledges what was forwarded, every other alarm at the node and the
// rest at the server.
#include "sim/ifix/NodeStore.h"

#include <chrono>
#include <string>
#include <thread>

namespace soak_node {

constexpr int kTags = 200;
// Items kept waiting in the queue: a little more than one tick takes.
constexpr int kQueueDepth = 15;

inline std::string TagOf(long alarm)
{
    return "SOAK_" + std::to_string(1000 + alarm % kTags);
}

// The ring's tags in SCADA1, analog, so that the queue's alarms have tags.
inline void AddTags(fixsim::NodeStore &store)
{
    for (int i = 0; i < kTags; ++i)
        store.AddTag("SCADA1", TagOf(i), 2);
}

// Items waiting in AlarmUserQueue1, -1 when it cannot be read.
inline int QueueItems(fixsim::NodeStore &store)
{
    for (const fixsim::QueueRow &row : store.Queues()) {
        if (row.display.find("AlarmUserQueue1") != std::string::npos)
            return row.items;
    }
    return -1;
}

// One alarm of SCADA1 for the paging server's area Team1 into AlarmUserQueue1.
inline void RaiseAlarm(fixsim::NodeStore &store, const std::string &tag, const std::string &text)
{
    fixsim::QueueItem item;
    item.node = "SCADA1";
    item.tag = tag;
    item.text = text;
    item.areaNames = {"Norvicaster.Team1"};
    item.areaCount = 1;
    store.Raise(fixsim::QueueRef::Parse("AlarmUserQueue1"), item);
}

struct Counts
{
    int raised = 0;
    int acknowledged = 0;
    int forwarded = 0;
    int serverAckFailures = 0;
};

// Runs until `alarms` are acknowledged or the time limit is up.
// serverAck(callId) acknowledges at the server, true when it was taken;
// sample(done) is called every `step` acknowledgements.
template <class ServerAck, class Sample>
Counts Run(fixsim::NodeStore &store, int alarms, int step, std::chrono::seconds limit,
           ServerAck serverAck, Sample sample)
{
    Counts c;
    const auto start = std::chrono::steady_clock::now();
    while (c.acknowledged < alarms && std::chrono::steady_clock::now() - start < limit) {
        // Acknowledges what the last round saw forwarded, so its send2 has
        // surely reached the server.
        for (; c.acknowledged < c.forwarded; ++c.acknowledged) {
            const std::string tag = TagOf(c.acknowledged);
            if (c.acknowledged % 2 == 0)
                store.SetField("SCADA1", tag, "B_NALM", 0);
            else if (!serverAck("SCADA1|" + tag))
                ++c.serverAckFailures;
            if ((c.acknowledged + 1) % step == 0)
                sample(c.acknowledged + 1);
        }
        const int left = QueueItems(store);
        if (left < 0)
            break;
        c.forwarded = c.raised - left;
        // A tag is alarmed again only after its last alarm was acknowledged.
        while (c.raised < alarms && c.raised - c.forwarded < kQueueDepth
               && c.raised - c.acknowledged < kTags) {
            RaiseAlarm(store, TagOf(c.raised), "Soak " + std::to_string(c.raised));
            ++c.raised;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return c;
}

} // namespace soak_node
