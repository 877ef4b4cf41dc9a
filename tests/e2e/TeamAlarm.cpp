/*
 * Builds one alarm's three matching pieces: the profile that forwards it, the fixsim call that
 * raises it and the send2 the server must then receive. A test makes its world from the options,
 * starts the program, raises a tag and waits for that command.
 */
#include "tests/e2e/TeamAlarm.h"

#include "tests/e2e/ChildProcess.h"

#include <gtest/gtest.h>

WorldOptions TeamAlarmOptions(bool startServer)
{
    WorldOptions options;
    options.startServer = startServer;
    options.profile = {
        {"Messages", {{"AddNode", "1"}, {"AddTag", "1"}, {"TxtComming", "KOMMT"}}},
        {"Signing", {{"SignFixToNorv", "1"}, {"SignFixToNorvMode", "0"}, {"SignNorvToFix", "1"}}},
    };
    return options;
}

void RaiseTeamAlarm(QuorvelWorld &world, const std::string &tag)
{
    std::string output;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(world.Fixsim({"raise", "AlarmUserQueue1", "SCADA1", tag, "Alarm " + tag, "--area",
                            "Norvicaster.Team1"},
                           &output),
              0)
        << output;
}

std::string TeamAlarmSend2(const std::string &tag)
{
    return "[send2(\"Team1\",\"KOMMT SCADA1 " + tag + " Alarm " + tag + "\",\"\",3,\"Quorvel\",\"SCADA1|" + tag +
           "\",)]";
}

bool HasAdvisedSink(QuorvelWorld &world, std::chrono::milliseconds timeout)
{
    // A failing control call counts as "not yet" and is polled again.
    return WaitUntil([&] {
        std::string sinks;
        return world.ServerControl({"sinks"}, &sinks) == 0 && sinks.find("no sinks") == std::string::npos;
    }, timeout);
}
