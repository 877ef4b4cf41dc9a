#pragma once
// The loop of the window-logic soaks on both systems: the soak drives the
// window logic's clock itself, one poll tick at a time, raises ten alarms a
// tick straight into the simulated node's store and acknowledges each alarm
// once it has been forwarded, every other one at the node (the window logic
// passes it on to the server) and the rest at the server (the window logic
// writes it into the node). What differs is the server's link: the system's
// side hands in how a tick is advanced, how an acknowledgement is asked of
// the server and how the soak waits for the answers.
#include "bench/SoakNode.h"
#include "sim/ifix/NodeStore.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace soak_window {

constexpr int kAlarmsPerTick = 10;

struct Result
{
    long raised = 0;
    long forwarded = 0;
    long acknowledged = 0;
    // Below the alarms asked for when the time limit stopped the run.
    long target = 0;
    long serverAckFailures = 0;
    // The window logic forwarded nothing for a long run of ticks.
    bool stalled = false;
    // Where the time went, in seconds: raising alarms in the node, the
    // window logic's ticks, reading the queue, acknowledging at the node and
    // sending to the server, waiting for the server's answers.
    double raising = 0;
    double ticks = 0;
    double queueReads = 0;
    double acknowledging = 0;
    double waiting = 0;
};

// advance(): one poll tick of the window logic.
// askServerAck(callId): sends an acknowledgement to the server, not waiting.
// awaitServerAcks(): waits until what was sent is answered; returns how
// many of them were refused.
// sample(done): called every `step` acknowledged alarms.
// limitSeconds > 0: no alarm is raised after it, and the run ends when what
// was raised is acknowledged.
template <class Advance, class AskServerAck, class AwaitServerAcks, class Sample>
Result Run(fixsim::NodeStore &store, long alarms, double limitSeconds, Advance advance,
           AskServerAck askServerAck, AwaitServerAcks awaitServerAcks, Sample sample)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lap = start;
    // Adds the time since the last lap to `part`.
    const auto take = [&lap](double &part) {
        const auto now = Clock::now();
        part += std::chrono::duration<double>(now - lap).count();
        lap = now;
    };
    const long step = alarms / 100 > 1 ? alarms / 100 : 1;
    Result r;
    r.target = alarms;
    int idleTicks = 0;
    while (r.acknowledged < r.target) {
        if (limitSeconds > 0 && r.target == alarms
            && std::chrono::duration<double>(Clock::now() - start).count() > limitSeconds)
            r.target = r.raised;
        // A tag is alarmed again only after its last alarm was acknowledged.
        for (int i = 0; i < kAlarmsPerTick && r.raised < r.target
             && r.raised - r.acknowledged < soak_node::kTags;
             ++i, ++r.raised)
            soak_node::RaiseAlarm(store, soak_node::TagOf(r.raised),
                                  "Soak " + std::to_string(r.raised));
        take(r.raising);
        advance();
        take(r.ticks);
        const int left = soak_node::QueueItems(store);
        take(r.queueReads);
        if (left < 0)
            break;
        // A tick that forwards nothing while items wait means the window
        // logic has stopped; a long run of them ends the soak.
        idleTicks = r.raised - left == r.forwarded && left > 0 ? idleTicks + 1 : 0;
        if (idleTicks > 30) {
            r.stalled = true;
            break;
        }
        r.forwarded = r.raised - left;
        for (; r.acknowledged < r.forwarded; ++r.acknowledged) {
            const std::string tag = soak_node::TagOf(r.acknowledged);
            if (r.acknowledged % 2 == 0)
                store.SetField("SCADA1", tag, "B_NALM", 0);
            else
                askServerAck("SCADA1|" + tag);
            if ((r.acknowledged + 1) % step == 0)
                sample(r.acknowledged + 1);
        }
        take(r.acknowledging);
        r.serverAckFailures += awaitServerAcks();
        take(r.waiting);
    }
    return r;
}

// The run's rows; false, with a line saying so, when it did not finish.
inline bool PrintResult(const char *title, const Result &r, long alarms, double limitSeconds,
                        std::size_t openCalls, double seconds)
{
    if (r.acknowledged < r.target) {
        std::printf("not finished%s: %ld of %ld alarms acknowledged after %.0f s\n",
                    r.stalled ? " (the window logic stopped forwarding)" : "", r.acknowledged,
                    alarms, seconds);
        return false;
    }
    std::printf("%-56s %14s\n", title, "value");
    if (r.target < alarms)
        std::printf("stopped at the time limit of %.0f s: %ld of %ld alarms\n", limitSeconds,
                    r.target, alarms);
    std::printf("%-56s %14ld\n", "alarms forwarded", r.target);
    std::printf("%-56s %14ld\n", "acknowledged at the node, passed to the server",
                (r.target + 1) / 2);
    std::printf("%-56s %14ld\n", "acknowledged at the server, written into the node", r.target / 2);
    std::printf("%-56s %14ld\n", "server acknowledgements that failed", r.serverAckFailures);
    // An acknowledgement at the node is passed on with the next record
    // forwarded, so the last tick's stay open.
    std::printf("%-56s %14zu\n", "calls still open at the end", openCalls);
    std::printf("%-56s %14.0f\n", "run time, s", seconds);
    std::printf("%-56s %14.1f\n", "  raising alarms in the node, s", r.raising);
    std::printf("%-56s %14.1f\n", "  the window logic's poll ticks, s", r.ticks);
    std::printf("%-56s %14.1f\n", "  reading the queue, s", r.queueReads);
    std::printf("%-56s %14.1f\n", "  acknowledging (node field, server calls sent), s",
                r.acknowledging);
    std::printf("%-56s %14.1f\n", "  waiting for the server's answers, s", r.waiting);
    return true;
}

} // namespace soak_window
