#pragma once
// The whole-program cases both systems answer alike: an alarm in the node's
// queue reaches the server as one send2, an acknowledgement at the server is
// written into the node, one in the node reaches the server with the next
// record. Each lane instantiates them (INSTANTIATE_TYPED_TEST_SUITE_P) with
// lanes of its world, types such as
//   struct Lane {
//       using World = QuorvelWorld;          // its node, server and program
//       using Options = WorldOptions;        // what the world is made with
//       static constexpr NodeKind kNode = NodeKind::IFix;
//       static std::string Missing();        // why the world cannot be made
//   };                                       // in this tree; empty: it can
// A world raises alarms and reads the node through fixsim, drives the server
// through its control commands, and waits for the server's commands and the
// trace's texts.
#include "tests/e2e/ForwardedAlarm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace whole_program {

// The first character of the tag's B_NALM field ("1": not acknowledged).
template <class World> std::string BNalm(World &world, const std::string &tag)
{
    std::string value;
    if (world.Fixsim({"get", "SCADA1", tag, "B_NALM"}, &value) != 0)
        return "(fixsim failed: " + value + ")";
    return value.substr(0, 1);
}

// Whether B_NALM of the tag reads `expected` within 20 s (long enough for a
// loaded machine under Wine; a lost write never arrives).
template <class World>
bool WaitForBNalm(World &world, const std::string &tag, const std::string &expected)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (BNalm(world, tag) != expected) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

template <class Lane> typename Lane::Options ForwardingOptions(int signMode = 0)
{
    return forwarded_alarm::ForwardingOptions<typename Lane::Options>(Lane::kNode, signMode);
}

// Names a lane's instantiation after its node.
class NodeName
{
public:
    template <class Lane> static std::string GetName(int)
    {
        using Node = std::remove_cv_t<decltype(Lane::kNode)>;
        return Lane::kNode == Node::IFix ? "iFIX" : "FIX32";
    }
};

#define WHOLE_PROGRAM_SKIP_WITHOUT_PIECES()                                                        \
    do {                                                                                           \
        const std::string missing = TypeParam::Missing();                                          \
        if (!missing.empty())                                                                      \
            GTEST_SKIP() << missing;                                                               \
    } while (false)

// --- an alarm and its acknowledgement at the server, on each node -----------

template <class Lane> class AlarmRoad : public ::testing::Test
{
};

TYPED_TEST_SUITE_P(AlarmRoad);

TYPED_TEST_P(AlarmRoad, AnAlarmInTheQueueArrivesAsOneByteExactSend2)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    constexpr auto node = TypeParam::kNode;
    typename TypeParam::World world(ForwardingOptions<TypeParam>());
    world.StartProgram();
    forwarded_alarm::RaiseAlarm(world, node, "T1", "Level high");

    const std::string send2 = forwarded_alarm::ExpectedSend2(node, "T1", "Level high");
    ASSERT_TRUE(world.WaitForServerCommand(send2)) << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: Comming=1")) << world.Transcript();
    const std::vector<std::string> commands = world.ServerCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), send2), 1) << world.Transcript();
}

TYPED_TEST_P(AlarmRoad, AnAcknowledgementAtTheServerIsWrittenIntoBNalm)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    constexpr auto node = TypeParam::kNode;
    typename TypeParam::World world(ForwardingOptions<TypeParam>());
    world.StartProgram();
    forwarded_alarm::RaiseAlarm(world, node, "T1", "Level high");
    ASSERT_TRUE(
        world.WaitForServerCommand(forwarded_alarm::ExpectedSend2(node, "T1", "Level high")))
        << world.Transcript();
    ASSERT_EQ(BNalm(world, "T1"), "1");

    std::string output;
    ASSERT_EQ(world.ServerControl({"ack", "SCADA1|T1", "--by", "Smith"}, &output), 0) << output;

    EXPECT_TRUE(WaitForBNalm(world, "T1", "0")) << world.Transcript();
    EXPECT_TRUE(world.WaitForTraceText("FIX: Sign Node=SCADA1, Tag=T1")) << world.Transcript();
}

REGISTER_TYPED_TEST_SUITE_P(AlarmRoad, AnAlarmInTheQueueArrivesAsOneByteExactSend2,
                            AnAcknowledgementAtTheServerIsWrittenIntoBNalm);

// --- an acknowledgement in the node, in either sign mode (iFIX) -------------

template <class Lane> class AcknowledgementInTheNode : public ::testing::Test
{
protected:
    // The node's acknowledgement of T1 reaches the server as `command`.
    void IsReportedWhenTheNextRecordPasses(int signMode, const std::string &command)
    {
        constexpr auto node = Lane::kNode;
        typename Lane::World world(ForwardingOptions<Lane>(signMode));
        world.StartProgram();
        forwarded_alarm::RaiseAlarm(world, node, "T1", "Level high");
        ASSERT_TRUE(
            world.WaitForServerCommand(forwarded_alarm::ExpectedSend2(node, "T1", "Level high")))
            << world.Transcript();

        std::string output;
        ASSERT_EQ(world.Fixsim({"ack", "SCADA1", "T1"}, &output), 0) << output;
        // The sign step runs while records pass: the next alarm carries it.
        forwarded_alarm::RaiseAlarm(world, node, "T2", "Pressure low");

        EXPECT_TRUE(world.WaitForServerCommand(command)) << world.Transcript();
        EXPECT_TRUE(
            world.WaitForServerCommand(forwarded_alarm::ExpectedSend2(node, "T2", "Pressure low")))
            << world.Transcript();
    }
};

TYPED_TEST_SUITE_P(AcknowledgementInTheNode);

TYPED_TEST_P(AcknowledgementInTheNode, AsAcknowledgementIsSignedAtTheServerWithTheNextRecord)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    this->IsReportedWhenTheNextRecordPasses(0, "[SignCid(SCADA1|T1)]");
}

TYPED_TEST_P(AcknowledgementInTheNode, AsDeletionIsAbortedAtTheServerWithTheNextRecord)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    this->IsReportedWhenTheNextRecordPasses(1, "[AbortCid(SCADA1|T1)]");
}

REGISTER_TYPED_TEST_SUITE_P(AcknowledgementInTheNode,
                            AsAcknowledgementIsSignedAtTheServerWithTheNextRecord,
                            AsDeletionIsAbortedAtTheServerWithTheNextRecord);

} // namespace whole_program
