#pragma once
// The whole-program cases of a paging server that hangs, answers slowly or
// is down, and of acknowledgements on either side while it does, both
// systems alike (each lane instantiates them as it does WholeProgramCases.h;
// a world also hangs, stops and starts its server and asks the program to
// close). In each: every send2 at least once, first in the order raised,
// each SignCid after the send2 of its call, every acknowledgement delivered.
#include "tests/e2e/WholeProgramCases.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace nothing_lost {

using namespace std::chrono_literals;
using forwarded_alarm::ExpectedSend2;
using forwarded_alarm::RaiseAlarm;

inline std::ptrdiff_t FirstIndex(const std::vector<std::string> &commands,
                                 const std::string &command)
{
    const auto found = std::find(commands.begin(), commands.end(), command);
    return found == commands.end() ? -1 : found - commands.begin();
}

template <class World> bool WaitForSink(World &world)
{
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        std::string sinks;
        if (world.ServerControl({"sinks"}, &sinks) == 0
            && sinks.find("no sinks") == std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Every alarm of tags arrived, first in that order, and each acknowledged
// call's SignCid after the first send2 of its call.
template <class World, class Node>
void ExpectInOrder(World &world, Node node, const std::vector<std::string> &tags,
                   const std::vector<std::string> &signedTags)
{
    const std::vector<std::string> commands = world.ServerCommands();
    std::ptrdiff_t previous = -1;
    for (const std::string &tag : tags) {
        const std::ptrdiff_t at = FirstIndex(commands, ExpectedSend2(node, tag, "Alarm " + tag));
        EXPECT_GT(at, previous) << tag << "\n" << world.Transcript();
        previous = at;
    }
    for (const std::string &tag : signedTags) {
        const std::ptrdiff_t send2 = FirstIndex(commands, ExpectedSend2(node, tag, "Alarm " + tag));
        const std::ptrdiff_t sign = FirstIndex(commands, "[SignCid(SCADA1|" + tag + ")]");
        EXPECT_GE(send2, 0) << tag;
        EXPECT_GT(sign, send2) << tag << "\n" << world.Transcript();
    }
}

template <class Lane> class NothingLost : public ::testing::Test
{
protected:
    using World = typename Lane::World;

    void Raise(World &world, const std::string &tag)
    {
        RaiseAlarm(world, Lane::kNode, tag, "Alarm " + tag);
    }
    bool Arrives(World &world, const std::string &tag, std::chrono::milliseconds timeout = 30s)
    {
        return world.WaitForServerCommand(ExpectedSend2(Lane::kNode, tag, "Alarm " + tag), timeout);
    }
    void AcknowledgeInNode(World &world, const std::string &tag)
    {
        std::string output;
        ASSERT_EQ(world.Fixsim({"ack", "SCADA1", tag}, &output), 0) << output;
    }
};

TYPED_TEST_SUITE_P(NothingLost);

// Alarms and an acknowledgement in the node while the server hangs for a
// minute: nothing is dropped or marked done, all goes out once it answers.
TYPED_TEST_P(NothingLost, AServerHungForAMinuteGetsEverythingOnceItAnswers)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    typename TypeParam::World world(whole_program::ForwardingOptions<TypeParam>());
    world.StartProgram();
    this->Raise(world, "T1");
    ASSERT_TRUE(this->Arrives(world, "T1")) << world.Transcript();

    world.BeginServerHang();
    const auto hangEnd = std::chrono::steady_clock::now() + 60s;
    this->Raise(world, "T2");
    ASSERT_TRUE(world.WaitForTraceText("Tag=T2")) << world.Transcript();
    this->Raise(world, "T3");
    this->AcknowledgeInNode(world, "T1");
    std::this_thread::sleep_for(10s);
    this->Raise(world, "T4");
    std::this_thread::sleep_until(hangEnd);
    world.EndServerHang();

    for (const char *tag : {"T2", "T3", "T4"})
        ASSERT_TRUE(this->Arrives(world, tag, 60s)) << tag << "\n" << world.Transcript();
    ASSERT_TRUE(world.WaitForServerCommand("[SignCid(SCADA1|T1)]", 30s)) << world.Transcript();
    ExpectInOrder(world, TypeParam::kNode, {"T1", "T2", "T3", "T4"}, {"T1"});
    EXPECT_TRUE(world.WaitForTraceText("may have carried it out")) << world.Transcript();
}

// Every command answered after 6 s, past the link's wait: each is sent, and
// its late answer counts.
TYPED_TEST_P(NothingLost, AServerAnsweringEveryCommandAfterSixSecondsGetsEveryAlarm)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    typename TypeParam::World world(whole_program::ForwardingOptions<TypeParam>());
    world.StartProgram();
    ASSERT_TRUE(WaitForSink(world)) << world.Transcript();
    std::string output;
    ASSERT_EQ(world.ServerControl({"delay", "6000"}, &output), 0) << output;
    const std::vector<std::string> tags = {"T1", "T2", "T3", "T4", "T5", "T6"};
    for (const std::string &tag : tags)
        this->Raise(world, tag);

    for (const std::string &tag : tags)
        ASSERT_TRUE(this->Arrives(world, tag, 90s)) << tag << "\n" << world.Transcript();
    ExpectInOrder(world, TypeParam::kNode, tags, {});
}

// The server is down while an operator acknowledges in the node: the SignCid
// waits and reaches the server that comes next.
TYPED_TEST_P(NothingLost, AnAcknowledgementWhileTheServerIsDownReachesTheNextServer)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    typename TypeParam::World world(whole_program::ForwardingOptions<TypeParam>());
    world.StartProgram();
    this->Raise(world, "T1");
    ASSERT_TRUE(this->Arrives(world, "T1")) << world.Transcript();

    world.StopServer();
    this->AcknowledgeInNode(world, "T1");
    ASSERT_TRUE(world.WaitForTraceText("NORV: 1 alarms wait for the server", 30s))
        << world.Transcript();
    world.StartServer();

    EXPECT_TRUE(world.WaitForServerCommand("[SignCid(SCADA1|T1)]", 60s)) << world.Transcript();
}

// The sink is advised at once, the node found after the start delay: what
// the server signed meanwhile reaches B_NALM once the node is there.
TYPED_TEST_P(NothingLost, ACallSignedBeforeTheNodeIsFoundReachesBNalm)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    auto options = whole_program::ForwardingOptions<TypeParam>();
    options.programArguments = {"/DEBUG", "/DELAY:8"};
    typename TypeParam::World world(options);
    this->Raise(world, "T1");
    ASSERT_EQ(whole_program::BNalm(world, "T1"), "1");
    world.StartProgram();
    ASSERT_TRUE(WaitForSink(world)) << world.Transcript();

    std::string output;
    ASSERT_EQ(world.ServerControl({"ack", "SCADA1|T1", "--by", "Smith"}, &output), 0) << output;

    EXPECT_TRUE(whole_program::WaitForBNalm(world, "T1", "0")) << world.Transcript();
}

// A quiet node: nothing happens but an acknowledgement; the server hears of
// it within seconds, with no further alarm.
TYPED_TEST_P(NothingLost, AnAcknowledgementOnAQuietNodeReachesTheServerWithinSeconds)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    typename TypeParam::World world(whole_program::ForwardingOptions<TypeParam>());
    world.StartProgram();
    this->Raise(world, "T1");
    ASSERT_TRUE(this->Arrives(world, "T1")) << world.Transcript();

    this->AcknowledgeInNode(world, "T1");

    EXPECT_TRUE(world.WaitForServerCommand("[SignCid(SCADA1|T1)]", 10s)) << world.Transcript();
}

// A backlog drains to a slow server; a close request ends the program within
// seconds, and what it had not handed over goes out at the next start.
TYPED_TEST_P(NothingLost, ACloseRequestDuringADrainEndsTheProgramSoonAndLosesNothing)
{
    WHOLE_PROGRAM_SKIP_WITHOUT_PIECES();
    typename TypeParam::World world(whole_program::ForwardingOptions<TypeParam>());
    world.StartProgram();
    ASSERT_TRUE(WaitForSink(world)) << world.Transcript();
    world.StopServer();
    std::vector<std::string> tags;
    for (int n = 1; n <= 30; ++n)
        tags.push_back("T" + std::to_string(n));
    for (const std::string &tag : tags)
        this->Raise(world, tag);
    ASSERT_TRUE(world.WaitForTraceText("NORV: 30 alarms wait for the server", 30s))
        << world.Transcript();
    world.StartServer();
    std::string output;
    ASSERT_EQ(world.ServerControl({"delay", "800"}, &output), 0) << output;
    ASSERT_TRUE(this->Arrives(world, "T1", 30s)) << world.Transcript();

    const auto asked = std::chrono::steady_clock::now();
    world.RequestClose();
    ASSERT_TRUE(world.Program().WaitForExit(20s).has_value()) << world.Transcript();
    const auto took = std::chrono::steady_clock::now() - asked;
    std::printf("ended %lld ms after the close request\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, 10s) << world.Transcript();

    ASSERT_EQ(world.ServerControl({"delay", "0"}, &output), 0) << output;
    world.StartProgram();
    for (const std::string &tag : tags)
        ASSERT_TRUE(this->Arrives(world, tag, 60s)) << tag << "\n" << world.Transcript();
    ExpectInOrder(world, TypeParam::kNode, tags, {});
}

REGISTER_TYPED_TEST_SUITE_P(NothingLost, AServerHungForAMinuteGetsEverythingOnceItAnswers,
                            AServerAnsweringEveryCommandAfterSixSecondsGetsEveryAlarm,
                            AnAcknowledgementWhileTheServerIsDownReachesTheNextServer,
                            ACallSignedBeforeTheNodeIsFoundReachesBNalm,
                            AnAcknowledgementOnAQuietNodeReachesTheServerWithinSeconds,
                            ACloseRequestDuringADrainEndsTheProgramSoonAndLosesNothing);

} // namespace nothing_lost
