// A call id with bytes that are not valid UTF-8 (a Windows-1252 node name)
// goes to the server as UTF-8 and comes back so in the server's event; the
// acknowledgement must reach the tag the alarm came from, in its own bytes.
#include "tests/e2e/QuorvelWorld.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(CallIdBytes, ServerAcknowledgementOfAWindows1252TagReachesThatTag)
{
    WorldOptions options;
    options.profile = {
        {"Messages", {{"AddNode", "1"}, {"AddTag", "1"}, {"TxtComming", "KOMMT"}, {"UseMessagePriority", "1"}}},
        {"Signing", {{"SignFixToNorv", "1"}, {"SignNorvToFix", "1"}}},
    };
    QuorvelWorld world(options);
    const std::string tag = "T\xC4";          // Windows-1252 A with diaeresis
    const std::string busTag = "T\xC3\x84";  // the same character in UTF-8
    std::string output;
    ASSERT_EQ(world.Fixsim({"tag", "SCADA1", tag, "3"}, &output), 0) << output;
    world.StartProgram();
    ASSERT_EQ(world.Fixsim({"raise", world.Queue(), "SCADA1", tag, "Level high", "--area", "Norvicaster.Team1"},
                           &output),
              0)
        << output;
    ASSERT_TRUE(world.WaitForServerCommand("[send2(\"Team1\",\"KOMMT SCADA1 " + busTag
                                           + " Level high\",\"\",3,\"Quorvel\",\"SCADA1|" + busTag + "\",)]"))
        << world.Transcript();
    std::string value;
    ASSERT_EQ(world.Fixsim({"get", "SCADA1", tag, "B_NALM"}, &value), 0) << value;
    ASSERT_EQ(value.substr(0, 1), "1");

    // The server echoes the call id as it received it.
    ASSERT_EQ(world.ServerControl({"ack", "SCADA1|" + busTag, "--by", "Smith"}, &output), 0) << output;

    const bool acknowledged = WaitUntil([&] {
        return world.Fixsim({"get", "SCADA1", tag, "B_NALM"}, &value) == 0 && value.substr(0, 1) == "0";
    }, 15s);
    EXPECT_TRUE(acknowledged) << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: Sign Node=SCADA1, Tag=")) << world.Transcript();

    // The open call is gone: an acknowledgement in the node is not reported
    // back to the server when the next record passes.
    ASSERT_EQ(world.Fixsim({"raise", world.Queue(), "SCADA1", "T2", "Next", "--area", "Norvicaster.Team1"},
                           &output),
              0)
        << output;
    ASSERT_TRUE(world.WaitForServerCommand(
        "[send2(\"Team1\",\"KOMMT SCADA1 T2 Next\",\"\",3,\"Quorvel\",\"SCADA1|T2\",)]"))
        << world.Transcript();
    for (const std::string &command : world.ServerCommands())
        EXPECT_EQ(command.find("SignCid"), std::string::npos) << command;
}

} // namespace
