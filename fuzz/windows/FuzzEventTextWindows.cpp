// The event text conversion of the Windows program under random calls
// (RandomEventCalls.h), for a campaign under Wine: the sink's Invoke with a
// seeded stream of calls, each checked. Stops at the first fault and prints
// the seed and the call's number, so that the run can be repeated.
// Usage: fuzz_windows_event_text [--runs=N] [--seed=S]
#include "fuzz/windows/RandomEventCalls.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    long long runs = 1000000;
    unsigned long seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0)
            runs = std::atoll(arg.c_str() + 7);
        else if (arg.rfind("--seed=", 0) == 0)
            seed = std::strtoul(arg.c_str() + 7, nullptr, 10);
    }
    random_events::CRecordingEvents events;
    // The sink's life is its owner's; this program owns it to the end.
    CComEventSink *sink = new CComEventSink(&events, IID_IDispatch);
    std::mt19937 random(seed);
    long long passedOn = 0;
    for (long long run = 1; run <= runs; ++run) {
        const random_events::CallOutcome outcome = random_events::InvokeOnce(*sink, events, random);
        if (!outcome.fault.empty()) {
            std::printf("fault at call %lld of seed %lu: %s\n", run, seed, outcome.fault.c_str());
            return 1;
        }
        passedOn += outcome.textPassedOn;
        if (run % 100000 == 0)
            std::printf("%lld calls, %lld texts passed on\n", run, passedOn);
    }
    ComEventSinkDeleter()(sink);
    std::printf("done: %lld calls of seed %lu, %lld texts passed on, no fault\n", runs, seed,
                passedOn);
    return 0;
}
