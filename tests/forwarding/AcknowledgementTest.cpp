// Acknowledgements towards the server (the sign step) and towards the node
// (the server's CallSigned events).
#include "ifix/FixLibraryAbi.h"
#include "tests/forwarding/RecordingForwarder.h"
#include "tests/support/FakeNodeAccess.h"
#include "tests/support/FakeTraceOutput.h"
#include "tests/support/NamedRows.h"
#include "util/ValidUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using named_rows::PrintTo;

// Only the third argument, the call id, differs between tests; user and time are fixed.
// "SCADA1|T1" gives [CallSigned("Smith","12:00","SCADA1|T1")].
std::string CallSigned(const std::string &callId)
{
    return "[CallSigned(\"Smith\",\"12:00\",\"" + callId + "\")]";
}

// Both directions are switched on here, and a test that needs one off clears it itself. Tests fill
// m_OpenCallIds directly instead of forwarding alarms first, then run the sign step or hand in an
// event and compare the node calls, the commands and the list.
class AcknowledgementTest : public ::testing::Test
{
protected:
    AcknowledgementTest()
    {
        forwarder.SignFixToNorv = 1;
        forwarder.SignNorvToFix = 1;
    }

    // The forwarder is built from node and trace, so both must be declared before it: members are
    // initialised in the order of their declaration.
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

// Both entries are acknowledged from the start, yet the first step stops after reporting T1. T2
// stays in the list and is reported by the second step.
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

// A is read, is not acknowledged and stays. B is read, reported and removed, which ends the step:
// C is acknowledged too but is not even read, so it has to wait for a later step.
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

// A list shorter than the step's read limit is gone through once, not round and round until the
// limit is used up.
TEST_F(AcknowledgementTest, SignStepWithNothingAcknowledgedReadsEachEntryOnce)
{
    forwarder.m_OpenCallIds = {"SCADA1|A", "SCADA1|B"};

    forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(node.calls, ElementsAre("IsAck SCADA1 A", "IsAck SCADA1 B"));
    EXPECT_THAT(forwarder.commands, IsEmpty());
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|A", "SCADA1|B"));
}

// Open calls named T0, T1, ... on SCADA1.
std::vector<std::string> OpenCalls(int count)
{
    std::vector<std::string> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back("SCADA1|T" + std::to_string(i));
    return calls;
}

// With nothing acknowledged no step ends early, so each one uses its whole allowance of
// kSignReadsPerRecord reads. The length of the list must not matter, because the step runs while
// records pass and would otherwise hold them up.
TEST_F(AcknowledgementTest, LongListCostsABoundedNumberOfReadsPerStep)
{
    forwarder.m_OpenCallIds = OpenCalls(10000);

    for (int step = 0; step < 5; ++step) {
        node.calls.clear();
        forwarder.CheckFixAcknowledgements();
        EXPECT_EQ(node.calls.size(), CAlarmForwarder::kSignReadsPerRecord) << "step " << step;
    }
    EXPECT_EQ(forwarder.m_OpenCallIds.size(), 10000u);
}

// A step that began at the front each time would never get past the first few entries of a long
// list. The forwarder therefore has to go on where the last step stopped and wrap round at the
// end.
TEST_F(AcknowledgementTest, LongListIsReadRoundSoEveryEntryIsRead)
{
    const int count = 20;
    forwarder.m_OpenCallIds = OpenCalls(count);

    std::map<std::string, int> readsPerEntry;
    // Three full rounds of 20 entries need 60 reads. The division rounds down and the added step
    // makes up for it: with a limit of 8 it would be 60 / 8 = 7, plus 1, so 8 steps and 64 reads.
    const int steps = 3 * count / static_cast<int>(CAlarmForwarder::kSignReadsPerRecord) + 1;
    for (int step = 0; step < steps; ++step)
        forwarder.CheckFixAcknowledgements();
    for (const std::string &call : node.calls)
        ++readsPerEntry[call];

    // The fake logs a read as "IsAck SCADA1 T0", so each entry has its own key; 20 keys mean that
    // no entry was left out.
    ASSERT_EQ(readsPerEntry.size(), static_cast<std::size_t>(count));
    for (const auto &[call, reads] : readsPerEntry)
        EXPECT_GE(reads, 3) << call;
}

// All four are acknowledged before the first step, so the round meets them in list order. Each
// report removes its entry, which leaves 100 - 4 = 96.
TEST_F(AcknowledgementTest, EveryAcknowledgementOfALongListIsReportedInListOrder)
{
    forwarder.m_OpenCallIds = OpenCalls(100);
    for (const int tag : {7, 42, 43, 99})
        node.SetAcknowledged("SCADA1", "T" + std::to_string(tag));

    for (int step = 0; step < 100; ++step)
        forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(forwarder.commands, ElementsAre("[SignCid(SCADA1|T7)]", "[SignCid(SCADA1|T42)]",
                                                "[SignCid(SCADA1|T43)]", "[SignCid(SCADA1|T99)]"));
    EXPECT_EQ(forwarder.m_OpenCallIds.size(), 96u);
}

// The ten steps beforehand find nothing and move the reading position on, so the reports may begin
// anywhere in the list. For that reason only their number is checked, not their order.
TEST_F(AcknowledgementTest, AcknowledgementsAtTheNodeAllAtOnceAreReportedOnePerStep)
{
    forwarder.m_OpenCallIds = OpenCalls(30);
    for (int step = 0; step < 10; ++step)
        forwarder.CheckFixAcknowledgements();
    for (int tag = 0; tag < 30; ++tag)
        node.SetAcknowledged("SCADA1", "T" + std::to_string(tag));

    // Drop the reads of the first ten steps, so that the count below covers the reporting steps
    // alone.
    node.calls.clear();
    for (int step = 0; step < 30; ++step)
        forwarder.CheckFixAcknowledgements();

    EXPECT_EQ(forwarder.commands.size(), 30u);
    EXPECT_THAT(forwarder.m_OpenCallIds, IsEmpty());
    EXPECT_EQ(node.calls.size(), 30u);  // each step read just the entry it reported
}

// Three steps move the reading position into the list, then events take out T0 to T19, so the
// position has to stay usable while the list shrinks from 40 to 20. T30 must still be found within
// three more steps; its report leaves 19.
TEST_F(AcknowledgementTest, EventsRemovingEntriesKeepTheRoundGoing)
{
    forwarder.m_OpenCallIds = OpenCalls(40);
    for (int step = 0; step < 3; ++step)
        forwarder.CheckFixAcknowledgements();
    for (int tag = 0; tag < 20; ++tag)
        forwarder.HandleEvent(CallSigned("SCADA1|T" + std::to_string(tag)));
    node.SetAcknowledged("SCADA1", "T30");

    for (int step = 0; step < 3; ++step)
        forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(forwarder.commands, ElementsAre("[SignCid(SCADA1|T30)]"));
    EXPECT_EQ(forwarder.m_OpenCallIds.size(), 19u);
}

// A read that fails with another status than "tag not found" says nothing about the
// acknowledgement. The call stays open for a later step, and no trace line is written.
TEST_F(AcknowledgementTest, FailedReadKeepsTheCallOpen)
{
    forwarder.m_OpenCallIds = {"SCADA1|T1"};
    node.databaseStatus = 1101;

    forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|T1"));
    EXPECT_THAT(trace.events, IsEmpty());
}

// A tag the node does not hold can never be acknowledged there, so its call would be read for
// ever. The fake gives this status for both tags, and both leave the list in a single step: a
// dropped call, unlike a reported one, does not end the step.
TEST_F(AcknowledgementTest, CallOfATagTheNodeDoesNotHoldLeavesTheListWithATraceLine)
{
    forwarder.m_OpenCallIds = {"SCADA1|GONE", "SCADA1|T1"};
    node.databaseStatus = FIX_STATUS_TAG_NOT_FOUND;

    forwarder.CheckFixAcknowledgements();

    EXPECT_THAT(forwarder.m_OpenCallIds, IsEmpty());
    EXPECT_THAT(forwarder.commands, IsEmpty());
    EXPECT_THAT(trace.events,
                ElementsAre("connect", "begin 80000000",
                            "print FIX: Open call SCADA1|GONE dropped: the node has no tag GONE\n",
                            "connect", "begin 80000000",
                            "print FIX: Open call SCADA1|T1 dropped: the node has no tag T1\n"));
}

struct ModeCase
{
    const char *name;
    int mode;
    const char *command;
};

class SignModeTest : public AcknowledgementTest, public ::testing::WithParamInterface<ModeCase> {};

// Only 0 sends SignCid. The test is for zero and not for 1, so 2 and even -1, with no radio button
// checked, withdraw the call with AbortCid.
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

// With A, B and C open, B is found at index 1. If the event then removes A, index 1 holds C, and
// erasing by the old index would lose C's call while B stayed. The entry has to be looked up again
// by its call id after the hand-over.
class EventDuringSignStepTest : public AcknowledgementTest,
                                public ::testing::WithParamInterface<InFlightCase> {};

TEST_P(EventDuringSignStepTest, OnlyTheReportedEntryIsRemoved)
{
    const InFlightCase &c = GetParam();
    forwarder.m_OpenCallIds = c.openCalls;
    // The fake keeps acknowledged tags as "NODE|TAG", the form of a call id, so the case's entry
    // goes in as it is.
    node.acknowledged.insert(c.acknowledged);
    bool delivered = false;
    // Runs while the command is being handed over, in the middle of the sign step. The flag lets
    // the event arrive once, however many commands are sent.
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

// The node call and the removal are separate results. "SCADA1|T1|X" is split into node SCADA1 and
// tag T1, and that tag is acknowledged; but the list is searched for the whole call id, which
// equals no entry, so both calls stay open.
class CallSignedEventTest : public AcknowledgementTest,
                            public ::testing::WithParamInterface<EventCase> {};

TEST_P(CallSignedEventTest, AcknowledgesTheCallInTheNodeAndForgetsIt)
{
    const EventCase &c = GetParam();
    forwarder.SignNorvToFix = c.signNorvToFix;
    forwarder.m_OpenCallIds = {"SCADA1|T1", "SCADA1|T2"};

    // The result is 0 for each case, also for text that is no event or names no usable call, so it
    // does not tell whether anything was acknowledged.
    EXPECT_EQ(forwarder.HandleEvent(c.text), 0);

    EXPECT_THAT(node.calls, ElementsAreArray(c.acknowledgements));
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAreArray(c.remaining));
    // The acknowledgement came from the server, so no command may send it back there.
    EXPECT_THAT(forwarder.commands, IsEmpty());
}

// clang-format off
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
// clang-format on

INSTANTIATE_TEST_SUITE_P(Events, CallSignedEventTest, ::testing::ValuesIn(kEventCases), named_rows::RowName());

// The length decides before the text is looked at: one byte over the limit is enough to have a
// valid event ignored, with a trace line that gives its size. A rejected event also returns 0.
TEST_F(AcknowledgementTest, OverlongEventIsNotMatchedAndTraced)
{
    forwarder.m_OpenCallIds = {"SCADA1|T1"};
    std::string text = CallSigned("SCADA1|T1");
    // Text around an event is allowed, so blanks can fill it up to exactly kMaxEventLength without
    // spoiling the match.
    text.append(CAlarmForwarder::kMaxEventLength - text.size(), ' ');
    std::string hostile = "[CallSigned(\"";
    while (hostile.size() < 16 * 1024 * 1024)
        hostile += "\",\"";

    EXPECT_EQ(forwarder.HandleEvent(text + " "), 0);
    EXPECT_EQ(forwarder.HandleEvent(hostile), 0);
    EXPECT_THAT(node.calls, IsEmpty());
    EXPECT_THAT(trace.events, ElementsAre("connect", "begin 80000000",
                                          "print FIX: Event of 65537 bytes ignored (longer than 65536)\n",
                                          "connect", "begin 80000000",
                                          "print FIX: Event of " + std::to_string(hostile.size())
                                              + " bytes ignored (longer than 65536)\n"));

    EXPECT_EQ(forwarder.HandleEvent(text), 0);  // at the limit: still handled
    EXPECT_THAT(node.calls, ElementsAre("Ack SCADA1 T1"));
    EXPECT_THAT(forwarder.m_OpenCallIds, IsEmpty());
}

// A link may change a call id on its way to the server, as the bus does
// (UTF-8: bytes that are not valid UTF-8 are read as Windows-1252). The server
// echoes what it received; the node must get the bytes the call went out
// with. A link that changes nothing (COM) gets the call id as it came.
struct BusCallIdCase
{
    const char *name;
    std::vector<std::string> openCalls;
    std::string reported; // as it comes back from the server
    std::vector<std::string> acknowledgements;  // node calls made
    std::vector<std::string> remaining;
    bool unchangedByTheLink = false; // COM; else the bus's UTF-8
};

class BusCallIdTest : public AcknowledgementTest, public ::testing::WithParamInterface<BusCallIdCase> {};

// The list is searched for the reported id first, then for an entry that the link would have
// turned into it. The entry with byte C4 (Windows-1252) goes out as C3 84 in UTF-8; when C3 84
// comes back, the node is written with C4 and that entry is removed. If the list holds both forms,
// the equal one is taken and the other stays.
TEST_P(BusCallIdTest, NodeGetsTheBytesTheCallWentOutWith)
{
    const BusCallIdCase &c = GetParam();
    // Tells the forwarder what the link makes of a sent text. For COM it stays unset, and then
    // neither the list search nor the write tries another form.
    if (!c.unchangedByTheLink)
        forwarder.returnedText = [](const std::string &sent) { return ToValidUtf8(sent); };
    forwarder.m_OpenCallIds = c.openCalls;
    node.databaseStatus = 1102;  // a write to a name the fake does not list fails
    node.knownTagsOnly = true;
    // The names the node holds. "UnknownCallTriesBothForms" reports one that is not among them, so
    // its first write fails and the Windows-1252 form follows; the character in
    // "NoWindows1252Form" has none, so one write is all.
    for (const std::string &call : {std::string("S|T\xC4"), std::string("S|T\xC3\x84"), std::string("S|\x80\xE9x")})
        node.tags.insert(call);

    forwarder.HandleEvent(CallSigned(c.reported));

    EXPECT_THAT(node.calls, ElementsAreArray(c.acknowledgements));
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAreArray(c.remaining));
}

// clang-format off
const BusCallIdCase kBusCallIdCases[] = {
    {"Windows1252Entry", {"S|A", "S|T\xC4"}, "S|T\xC3\x84", {"Ack S T\xC4"}, {"S|A"}},
    {"EuroAndAccent", {"S|\x80\xE9x"}, "S|\xE2\x82\xAC\xC3\xA9x", {"Ack S \x80\xE9x"}, {}},
    {"Utf8EntryKeptAsItIs", {"S|T\xC3\x84"}, "S|T\xC3\x84", {"Ack S T\xC3\x84"}, {}},
    {"EqualEntryWinsOverConvertedOne", {"S|T\xC4", "S|T\xC3\x84"}, "S|T\xC3\x84", {"Ack S T\xC3\x84"},
     {"S|T\xC4"}},
    // Not in the list (a call from before a restart): the name as received,
    // and when the node does not hold it, the Windows-1252 form.
    {"UnknownCallTriesBothForms", {}, "S|T\xC3\x84\xE2\x82\xAC", {"Ack S T\xC3\x84\xE2\x82\xAC", "Ack S T\xC4\x80"}, {}},
    {"UnknownCallHeldAsReceived", {"S|A"}, "S|T\xC3\x84", {"Ack S T\xC3\x84"}, {"S|A"}},
    {"NoWindows1252Form", {}, "S|\xE4\xB8\xAD", {"Ack S \xE4\xB8\xAD"}, {}},
    // A link that sends the bytes as they are: the reported call id is the
    // one that went out, and no other form is tried.
    {"UnchangedLinkMapsNoEntry", {"S|T\xC4"}, "S|T\xC3\x84", {"Ack S T\xC3\x84"}, {"S|T\xC4"}, true},
    {"UnchangedLinkTriesNoOtherForm", {"S|T\xC4"}, "S|T\xC3\x84\xE2\x82\xAC", {"Ack S T\xC3\x84\xE2\x82\xAC"},
     {"S|T\xC4"}, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(BusCallIds, BusCallIdTest, ::testing::ValuesIn(kBusCallIdCases), named_rows::RowName());

// Even with diagnostics on, an event in other letter case or a call id without a separator leaves
// no line; it is written only when node and tag could be read from the event.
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

// The two directions are switched separately. With this one off, the event neither writes to the
// node nor removes the entry, so the first sign step finds T1 still unacknowledged and sends
// nothing. Had the event dropped the entry, the later acknowledgement at the node would never
// reach the server.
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
