// A node text with line breaks, carriage returns and escape sequences, seen
// in the trace viewer's output: the text shows with its control characters
// written out, and no line of the output is one the program did not write.
// The server gets the text's bytes as they are.
#include "tests/e2e/QuorvelWorld.h"
#include "tests/e2e/TeamAlarm.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(LogForgery, ANodeTextCannotWriteALineOfItsOwnInTheTrace)
{
    QuorvelWorld world(TeamAlarmOptions());
    world.StartProgram();
    const std::string forged = "2027-01-03 12:00:00.000 [1] JOURNAL: forged";
    const std::string text = "Pump 3\x1B[2J\r\n" + forged + "\x9B" + "1m";
    std::string output;
    ASSERT_EQ(world.Fixsim(
                  {"raise", "AlarmUserQueue1", "SCADA1", "T1", text, "--area", "Norvicaster.Team1"},
                  &output),
              0)
        << output;
    ASSERT_TRUE(world.WaitForTraceText("Text=Pump 3")) << world.Transcript();

    // The text in the diagnostic line, every control character written out.
    EXPECT_TRUE(world.WaitForTraceText("Text=Pump 3\\x1B[2J\\x0D\\x0A" + forged + "\\x9B1m"))
        << world.Transcript();
    std::istringstream trace(world.TraceLog());
    for (std::string line; std::getline(trace, line);) {
        EXPECT_EQ(line.find('\x1B'), std::string::npos) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.rfind(forged, 0), std::string::npos) << line;
    }

    // The server's command holds the control characters as the node gave
    // them (its list of commands shows them written out, in its own way).
    std::string commands;
    ASSERT_TRUE(WaitUntil(
        [&] {
            world.ServerControl({"commands"}, &commands);
            return commands.find("send2(") != std::string::npos;
        },
        std::chrono::seconds(15)))
        << world.Transcript();
    EXPECT_NE(commands.find("KOMMT SCADA1 T1 Pump 3\\x1b[2J\\r\\n" + forged), std::string::npos)
        << testing::PrintToString(commands);
}

} // namespace
