// Acknowledgements towards the server (the sign step) and towards the node
// (the server's CallSigned events).
#include "tests/forwarding/FakeNodeAccess.h"
#include "tests/forwarding/FakeTraceOutput.h"
#include "tests/forwarding/RecordingForwarder.h"
#include "tests/forwarding/NamedRows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using named_rows::PrintTo;

std::string CallSigned(const std::string &callId)
{
    return "[CallSigned(\"Smith\",\"12:00\",\"" + callId + "\")]";
}

class AcknowledgementTest : public ::testing::Test
{
protected:
    AcknowledgementTest()
    {
        forwarder.SignFixToNorv = 1;
        forwarder.SignNorvToFix = 1;
    }

    FakeNodeAccess node;
    FakeTraceOutput trace;
    RecordingForwarder forwarder{node, trace};
};

TEST_F(AcknowledgementTest, SignStepOnEmptyListDoesNothing)
{
    forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(node.calls, IsEmpty());
    EXPECT_THAT(forwarder.commands, IsEmpty());
}

TEST_F(AcknowledgementTest, SignStepReportsOneAcknowledgementPerCall)
{
    forwarder.m_OpenCallIds = {"SCADA1|T1", "SCADA1|T2"};
    node.SetAcknowledged("SCADA1", "T1");
    node.SetAcknowledged("SCADA1", "T2");

    forwarder.CheckFixAcknowledgements();
    EXPECT_THAT(forwarder.commands, ElementsAre("[SignCid(SCADA1|T1)]"));
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|T2"));

    forwarder.CheckFixAcknowledgements();
    EXPECT_THAT(forwarder.commands, ElementsAre("[SignCid(SCADA1|T1)]", "[SignCid(SCADA1|T2)]"));
    EXPECT_THAT(forwarder.m_OpenCallIds, IsEmpty());
}

TEST_F(AcknowledgementTest, SignStepReadsUpToTheFirstAcknowledgedEntry)
{
    forwarder.m_OpenCallIds = {"SCADA1|A", "SCADA1|B", "SCADA2|C"};
    node.SetAcknowledged("SCADA1", "B");
    node.SetAcknowledged("SCADA2", "C");

    forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(node.calls, ElementsAre("IsAck SCADA1 A", "IsAck SCADA1 B"));
    EXPECT_THAT(forwarder.commands, ElementsAre("[SignCid(SCADA1|B)]"));
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|A", "SCADA2|C"));
}

TEST_F(AcknowledgementTest, SignStepWithNothingAcknowledgedReadsEachEntryOnce)
{
    forwarder.m_OpenCallIds = {"SCADA1|A", "SCADA1|B"};

    forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(node.calls, ElementsAre("IsAck SCADA1 A", "IsAck SCADA1 B"));
    EXPECT_THAT(forwarder.commands, IsEmpty());
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|A", "SCADA1|B"));
}

struct ModeCase
{
    const char *name;
    int mode;
    const char *command;
};

class SignModeTest : public AcknowledgementTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SignModeTest, ModeZeroAcknowledgesAnyOtherWithdraws)
{
    forwarder.SignFixToNorvMode = GetParam().mode;
    forwarder.m_OpenCallIds = {"SCADA1|T1"};
    node.SetAcknowledged("SCADA1", "T1");

    forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(forwarder.commands, ElementsAre(GetParam().command));
}

const ModeCase kModeCases[] = {
    {"AsAcknowledgement", 0, "[SignCid(SCADA1|T1)]"},
    {"AsDeletion", 1, "[AbortCid(SCADA1|T1)]"},
    {"OtherValue", 2, "[AbortCid(SCADA1|T1)]"},
    {"NoRadioChecked", -1, "[AbortCid(SCADA1|T1)]"},
};

INSTANTIATE_TEST_SUITE_P(Modes, SignModeTest, ::testing::ValuesIn(kModeCases), named_rows::RowName());

// An event handled while the sign step's command is with the server changes
// the list under it; afterwards exactly the reported entry must be gone.
struct InFlightCase
{
    const char *name;
    std::vector<std::string> openCalls;
    const char *acknowledged;  // the entry the sign step reports
    const char *eventCallId;   // signed by the server during the hand-over
    std::vector<std::string> remaining;
};

class EventDuringSignStepTest : public AcknowledgementTest,
                                public ::testing::WithParamInterface<InFlightCase> {};

TEST_P(EventDuringSignStepTest, OnlyTheReportedEntryIsRemoved)
{
    const InFlightCase &c = GetParam();
    forwarder.m_OpenCallIds = c.openCalls;
    node.acknowledged.insert(c.acknowledged);
    bool delivered = false;
    forwarder.duringSend = [&](const std::string &) {
        if (!delivered) {
            delivered = true;
            forwarder.HandleEvent(CallSigned(c.eventCallId));
        }
    };

    forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(forwarder.commands, ElementsAre("[SignCid(" + std::string(c.acknowledged) + ")]"));
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAreArray(c.remaining));
}

const InFlightCase kInFlightCases[] = {
    // The reported entry's position now lies beyond the end of the list.
    {"EarlierEntryRemovedAtTheEnd", {"S|A", "S|B"}, "S|B", "S|A", {}},
    // Another entry has moved into the reported entry's position.
    {"EarlierEntryRemovedInTheMiddle", {"S|A", "S|B", "S|C"}, "S|B", "S|A", {"S|C"}},
    // The event removed the reported entry itself: nothing more goes.
    {"ReportedEntryAlreadyRemoved", {"S|A", "S|B"}, "S|A", "S|A", {"S|B"}},
    {"LaterEntryRemoved", {"S|A", "S|B", "S|C"}, "S|A", "S|C", {"S|B"}},
    {"UnknownCallSigned", {"S|A", "S|B"}, "S|A", "X|Y", {"S|B"}},
};

INSTANTIATE_TEST_SUITE_P(InFlight, EventDuringSignStepTest, ::testing::ValuesIn(kInFlightCases),
                         named_rows::RowName());

struct EventCase
{
    const char *name;
    std::string text;
    bool signNorvToFix;
    std::vector<std::string> acknowledgements;  // node calls made
    std::vector<std::string> remaining;
};

class CallSignedEventTest : public AcknowledgementTest,
                            public ::testing::WithParamInterface<EventCase> {};

TEST_P(CallSignedEventTest, AcknowledgesTheCallInTheNodeAndForgetsIt)
{
    const EventCase &c = GetParam();
    forwarder.SignNorvToFix = c.signNorvToFix;
    forwarder.m_OpenCallIds = {"SCADA1|T1", "SCADA1|T2"};

    EXPECT_EQ(forwarder.HandleEvent(c.text), 0);

    EXPECT_THAT(node.calls, ElementsAreArray(c.acknowledgements));
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAreArray(c.remaining));
    EXPECT_THAT(forwarder.commands, IsEmpty());
}

const EventCase kEventCases[] = {
    {"Signed", CallSigned("SCADA1|T1"), true, {"Ack SCADA1 T1"}, {"SCADA1|T2"}},
    {"TextAroundTheEvent", "Event: " + CallSigned("SCADA1|T2") + " end", true, {"Ack SCADA1 T2"},
     {"SCADA1|T1"}},
    {"OtherCase", "[callsigned(\"Smith\",\"12:00\",\"SCADA1|T1\")]", true, {},
     {"SCADA1|T1", "SCADA1|T2"}},
    {"SigningTowardsTheNodeOff", CallSigned("SCADA1|T1"), false, {}, {"SCADA1|T1", "SCADA1|T2"}},
    {"NoSeparator", CallSigned("SCADA1"), true, {}, {"SCADA1|T1", "SCADA1|T2"}},
    {"EmptyNode", CallSigned("|T1"), true, {}, {"SCADA1|T1", "SCADA1|T2"}},
    {"ThirdFieldKeepsTheEntry", CallSigned("SCADA1|T1|X"), true, {"Ack SCADA1 T1"},
     {"SCADA1|T1", "SCADA1|T2"}},
    {"NotInTheList", CallSigned("SCADA9|T9"), true, {"Ack SCADA9 T9"}, {"SCADA1|T1", "SCADA1|T2"}},
    {"TwoArguments", "[CallSigned(\"a\",\"b\")]", true, {}, {"SCADA1|T1", "SCADA1|T2"}},
    {"Empty", "", true, {}, {"SCADA1|T1", "SCADA1|T2"}},
};

INSTANTIATE_TEST_SUITE_P(Events, CallSignedEventTest, ::testing::ValuesIn(kEventCases), named_rows::RowName());

TEST_F(AcknowledgementTest, SignedEventWritesItsDiagnosticLine)
{
    forwarder.m_bDiagnose = true;

    forwarder.HandleEvent("[callsigned(\"a\",\"b\",\"SCADA1|T1\")]");
    forwarder.HandleEvent(CallSigned("SCADA1"));
    EXPECT_THAT(trace.events, IsEmpty());

    forwarder.HandleEvent(CallSigned("SCADA1|T1"));
    EXPECT_THAT(trace.events,
                ElementsAre("connect", "begin 80000000", "print FIX: Sign Node=SCADA1, Tag=T1\n"));
}

TEST_F(AcknowledgementTest, SignedEventWithoutDiagnosticsTracesNothing)
{
    forwarder.HandleEvent(CallSigned("SCADA1|T1"));

    EXPECT_THAT(trace.events, IsEmpty());
}

TEST_F(AcknowledgementTest, EventWhileSigningTowardsTheNodeIsOffLeavesTheEntryForTheSignStep)
{
    forwarder.SignNorvToFix = 0;
    forwarder.m_OpenCallIds = {"SCADA1|T1"};

    forwarder.HandleEvent(CallSigned("SCADA1|T1"));
    forwarder.CheckFixAcknowledgements();
    EXPECT_THAT(forwarder.commands, IsEmpty());

    node.SetAcknowledged("SCADA1", "T1");  // acknowledged at the node later on
    forwarder.CheckFixAcknowledgements();
    EXPECT_THAT(forwarder.commands, ElementsAre("[SignCid(SCADA1|T1)]"));
}

} // namespace
