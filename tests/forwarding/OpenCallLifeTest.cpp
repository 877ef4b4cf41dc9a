// The life of an open call around the hand-over to the server: the sign
// switch decides whether open calls are reported at all, and an
// acknowledgement the server reports while the alarm's own send2 is still
// with it ends the call for good.
#include "tests/forwarding/RecordingForwarder.h"
#include "tests/support/FakeNodeAccess.h"
#include "tests/support/FakeTraceOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

CFixMessage Alarm(const std::string &tag)
{
    CFixMessage msg;
    msg.m_bComming = true;
    msg.m_strArea = "Norvicaster.Team1";
    msg.m_strNode = "SCADA1";
    msg.m_strTag = tag;
    msg.m_strText = "Level high";
    msg.m_nState = -1;
    return msg;
}

bool IsSend2(const std::string &command)
{
    return command.rfind("[send2(", 0) == 0;
}

class OpenCallLifeTest : public ::testing::Test
{
protected:
    OpenCallLifeTest()
    {
        forwarder.SignFixToNorv = 1;
        forwarder.SignNorvToFix = 1;
    }

    void Forward(const std::string &tag)
    {
        CFixMessage msg = Alarm(tag);
        forwarder.ForwardFixMessage(msg);
    }

    FakeNodeAccess node;
    FakeTraceOutput trace;
    RecordingForwarder forwarder{node, trace};
};

TEST_F(OpenCallLifeTest, SignSwitchOffStopsReportingCallsStillOpen)
{
    Forward("T1");
    ASSERT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|T1"));
    node.SetAcknowledged("SCADA1", "T1");

    // The user unchecks the box while the call is open.
    forwarder.SignFixToNorv = 0;
    forwarder.commands.clear();
    node.calls.clear();
    Forward("T2");

    EXPECT_THAT(node.CallsStartingWith("IsAck"), IsEmpty());
    ASSERT_EQ(forwarder.commands.size(), 1u);
    EXPECT_TRUE(IsSend2(forwarder.commands[0])) << forwarder.commands[0];
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|T1"));

    // Checked again: the call is reported with the next record.
    forwarder.SignFixToNorv = 1;
    forwarder.commands.clear();
    Forward("T3");
    ASSERT_FALSE(forwarder.commands.empty());
    EXPECT_EQ(forwarder.commands[0], "[SignCid(SCADA1|T1)]");
}

TEST_F(OpenCallLifeTest, ServerAcknowledgementDuringItsOwnSend2EndsTheCall)
{
    forwarder.duringSend = [this](const std::string &command) {
        if (IsSend2(command))
            forwarder.HandleEvent("[CallSigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]");
    };
    Forward("T1");

    EXPECT_THAT(node.CallsStartingWith("Ack"), ElementsAre("Ack SCADA1 T1"));
    EXPECT_THAT(forwarder.m_OpenCallIds, IsEmpty());

    // Not reported again later, although the node now shows it acknowledged.
    forwarder.duringSend = nullptr;
    forwarder.commands.clear();
    node.SetAcknowledged("SCADA1", "T1");
    Forward("T2");
    for (const std::string &command : forwarder.commands)
        EXPECT_TRUE(IsSend2(command)) << command;
}

} // namespace
