// Translation of alarm records into send2 commands.
#include "tests/forwarding/RecordingForwarder.h"
#include "tests/support/FakeNodeAccess.h"
#include "tests/support/FakeTraceOutput.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using named_rows::PrintTo;

// Passes alarm records through ForwardFixMessage with chosen settings and compares what leaves it:
// the recorded commands, the open call list, the questions put to the fake node and the trace
// lines. The tests start from the tank alarm built here and change only what they are about.
// Together they fix the order of the steps: diagnostics, then the sign step for calls already
// open, then the filters, and last the tag type line and the send2 command. The parameterized
// tests share the ForwardingTest fixture and take their rows from tables.
CFixMessage TankLevelAlarm()
{
    CFixMessage msg;
    msg.m_bComming = true;
    msg.m_strArea = "Norvicaster.Team1";
    msg.m_strNode = "SCADA1";
    msg.m_strTag = "TANK_LEVEL";
    msg.m_strText = "Level high";
    msg.m_nPriority = 3;
    // Lies outside 1 to 4, the states for which the table rows expect one of the texts TxtLoLo to
    // TxtHiHi.
    msg.m_nState = -1;
    return msg;
}

// The send2 command for area, text and priority of the tank alarm.
std::string Send2(const std::string &area, const std::string &text, int priority = 3,
                  const std::string &callId = "SCADA1|TANK_LEVEL")
{
    // Nothing is escaped here, so callers pass texts whose double quotes are already single ones.
    // Tests that leave UseMessagePriority off must pass 0, because the record's own priority is
    // then not sent.
    return "[send2(\"" + area + "\",\"" + text + "\",\"\"," + std::to_string(priority)
           + ",\"Quorvel\",\"" + callId + "\",)]";
}

class ForwardingTest : public ::testing::Test
{
protected:
    // Everything off, as before the settings are loaded.
    FakeNodeAccess node;
    FakeTraceOutput trace;
    // Must stay below node and trace: members are built in the order of declaration, and this
    // constructor is given both.
    RecordingForwarder forwarder{node, trace};

    // Takes the record by value because ForwardFixMessage can trim a user text in the record it is
    // given. The caller's record stays as it was and can be sent again.
    void Forward(CFixMessage msg) { forwarder.ForwardFixMessage(msg); }
};

TEST_F(ForwardingTest, WorkedExampleGivesItsCommandByteForByte)
{
    forwarder.AddNode = 1;
    forwarder.AddTag = 1;
    forwarder.TxtComming = "KOMMT";
    forwarder.UseMessagePriority = 1;
    forwarder.SignFixToNorv = 1;
    forwarder.ConditionType = 0;

    Forward(TankLevelAlarm());

    EXPECT_THAT(forwarder.commands,
                ElementsAre("[send2(\"Team1\",\"KOMMT SCADA1 TANK_LEVEL Level high\",\"\",3,"
                            "\"Quorvel\",\"SCADA1|TANK_LEVEL\",)]"));
    // The open call is kept under node and tag joined by a bar, the same text that goes out as the
    // sixth argument of send2, so a later acknowledgement can be matched to it.
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|TANK_LEVEL"));
}

TEST_F(ForwardingTest, DoubleQuotesInTheTextsCannotEndTheirArgument)
{
    forwarder.AddUserText1 = 1;
    CFixMessage msg = TankLevelAlarm();
    msg.m_strArea = "Norvicaster.Team \"1\"";
    // With its quotes left alone, this text would close its argument, complete the command and
    // start another one. Each double quote has to become a single one, so x"," turns into x','
    // while brackets and commas stay, and everything remains one argument of one command.
    msg.m_strText = "x\",\"\",0,\"Quorvel\",\"SCADA1|OTHER\",)][exit()][send2(\"";
    msg.m_strUserTxt1 = "Tank \"North\"";

    Forward(msg);

    EXPECT_THAT(forwarder.commands,
                ElementsAre(Send2("Team '1'", "Tank 'North' x','',0,'Quorvel','SCADA1|OTHER',)][exit()][send2('", 0)));
}

struct AreaCase
{
    const char *name;
    const char *area;
    bool transferAreasAtoP;
    bool forwarded;
    // Read only when forwarded is true. For PrefixAlone the empty text is therefore a real
    // expectation, while in the dropped rows it only fills the place.
    const char *serverArea;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in ::testing::Test a
// second time, beside the one ForwardingTest already has.
class AreaRuleTest : public ForwardingTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaRuleTest, ForwardsOnlyLettersAToPWhenSwitchedOnAndPrefixedNames)
{
    const AreaCase &c = GetParam();
    forwarder.TransferAreasAtoP = c.transferAreasAtoP;
    CFixMessage msg = TankLevelAlarm();
    msg.m_strArea = c.area;

    Forward(msg);

    if (c.forwarded)
        EXPECT_THAT(forwarder.commands, ElementsAre(Send2(c.serverArea, "Level high", 0)));
    else
        EXPECT_THAT(forwarder.commands, IsEmpty());
}

// The prefix counts only with its dot and in this exact case, and it is cut off once, so
// Norvicaster.A.B gives A.B. Prefixed names pass with the switch off. Without the prefix an area
// needs the switch and must be a single capital letter: A and P are the ends of the range, and Q
// lies just outside.
const AreaCase kAreaCases[] = {
    {"PrefixedName", "Norvicaster.Team1", false, true, "Team1"},
    {"PrefixAlone", "Norvicaster.", false, true, ""},
    {"PrefixedNameWithDots", "Norvicaster.A.B", false, true, "A.B"},
    {"PrefixOtherCase", "norvicaster.Team1", true, false, ""},
    {"PrefixWithoutDot", "Norvicaster", true, false, ""},
    {"LetterCWhileOff", "C", false, false, ""},
    {"LetterCWhileOn", "C", true, true, "C"},
    {"LetterAWhileOn", "A", true, true, "A"},
    {"LetterPWhileOn", "P", true, true, "P"},
    {"LetterQ", "Q", true, false, ""},
    {"SmallLetter", "c", true, false, ""},
    {"TwoLetters", "AB", true, false, ""},
    {"All", "ALL", true, false, ""},
    {"Empty", "", true, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Areas, AreaRuleTest, ::testing::ValuesIn(kAreaCases), named_rows::RowName());

TEST_F(ForwardingTest, GoingAlarmIsDroppedWhileGoingMessagesAreOff)
{
    forwarder.TxtComming = "KOMMT";
    forwarder.TxtGoing = "GEHT";
    CFixMessage msg = TankLevelAlarm();
    msg.m_bComming = false;

    Forward(msg);
    EXPECT_THAT(forwarder.commands, IsEmpty());

    // The same record now passes. It gets GEHT and not KOMMT in front because m_bComming is false,
    // and the list holds one command since the first attempt left none.
    forwarder.TransferGoingMessages = 1;
    Forward(msg);
    EXPECT_THAT(forwarder.commands, ElementsAre(Send2("Team1", "GEHT Level high", 0)));
}

struct ConditionCase
{
    const char *name;
    // 1 and 2 let a record through when user text 1 or 2 equals the condition text, 3 and 4 when
    // it differs. The rows with 0, 7 and -1 expect no filtering and no trimming.
    int conditionType;
    // Compared as it stands, with case and blanks. A condition of " X" therefore never equals a
    // user text, which has lost its outer blanks before the comparison.
    const char *conditionText;
    const char *userText1;
    const char *userText2;
    bool forwarded;
    const char *text;  // with both user texts put in front
};

class ConditionTest : public ForwardingTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(ConditionTest, FiltersOnTheTrimmedUserText)
{
    const ConditionCase &c = GetParam();
    forwarder.ConditionType = c.conditionType;
    forwarder.ConditionText = c.conditionText;
    forwarder.AddUserText1 = 1;
    forwarder.AddUserText2 = 1;
    CFixMessage msg = TankLevelAlarm();
    msg.m_strUserTxt1 = c.userText1;
    msg.m_strUserTxt2 = c.userText2;

    Forward(msg);

    if (c.forwarded)
        EXPECT_THAT(forwarder.commands, ElementsAre(Send2("Team1", c.text, 0)));
    else
        EXPECT_THAT(forwarder.commands, IsEmpty());
}

// The blanks in the expected texts show what was trimmed. With type 1, " X " becomes "X" plus its
// blank, and the empty second text adds another blank, giving two before Level high. With type 0
// the text keeps its own trailing blank, which makes three.
const ConditionCase kConditionCases[] = {
    {"EqualsUserText1AfterTrim", 1, "X", " X ", "", true, "X  Level high"},
    {"EqualsUserText1OtherCase", 1, "X", "x", "", false, ""},
    {"EqualsLooksAtUserText1Only", 1, "X", "Y", "X", false, ""},
    {"EqualsUserText2AfterTrim", 2, "X", "", "\tX\r\n", true, " X Level high"},
    {"EqualsUserText2Differs", 2, "X", "X", "Z", false, ""},
    {"DiffersUserText1Equal", 3, "X", " X ", "", false, ""},
    {"DiffersUserText1OtherCase", 3, "X", "x", "", true, "x  Level high"},
    {"DiffersUserText2Equal", 4, "X", "", " X", false, ""},
    {"DiffersUserText2Other", 4, "X", "", "Z ", true, " Z Level high"},
    {"ConditionTextNotTrimmed", 1, " X", " X", "", false, ""},
    {"BlankUserTextEqualsEmpty", 1, "", "   ", "", true, "  Level high"},
    {"AlwaysKeepsUserTextsAsTheyAre", 0, "X", " X ", "", true, " X   Level high"},
    {"UnknownTypeFiltersNothing", 7, "X", " Y ", "", true, " Y   Level high"},
    {"NoSelectionFiltersNothing", -1, "X", "Y", "", true, "Y  Level high"},
};

INSTANTIATE_TEST_SUITE_P(Conditions, ConditionTest, ::testing::ValuesIn(kConditionCases), named_rows::RowName());

TEST_F(ForwardingTest, ConditionTrimsTheUserTextInTheRecordItself)
{
    forwarder.ConditionType = 1;
    forwarder.ConditionText = "X";
    CFixMessage msg = TankLevelAlarm();
    msg.m_strUserTxt1 = " X ";
    msg.m_strUserTxt2 = " Y ";

    // Called directly, because the Forward helper would pass a copy and the trimming could not be
    // seen in msg.
    forwarder.ForwardFixMessage(msg);

    EXPECT_EQ(msg.m_strUserTxt1, "X");
    // Only the user text that the condition looks at is trimmed. Type 1 looks at the first, so the
    // second keeps its blanks.
    EXPECT_EQ(msg.m_strUserTxt2, " Y ");
}

// Rows name only the members they change and take the rest from these defaults. Designated
// initializers have to follow the order of declaration, so moving a member here can stop the table
// from compiling.
struct TextCase
{
    const char *name;
    int addNode = 0, addTag = 0, addUserText1 = 0, addUserText2 = 0;
    const char *txtComming = "", *txtGoing = "";
    const char *txtLoLo = "", *txtLo = "", *txtHi = "", *txtHiHi = "";
    bool comming = true;
    int state = -1;
    const char *alarmText = "Level high";
    // Filled by default, so that a row whose add switch is off fails if a user text still gets
    // into the message.
    const char *userText1 = "U1", *userText2 = "U2";
    const char *expected = "";
};

class MessageTextTest : public ForwardingTest, public ::testing::WithParamInterface<TextCase> {};

// The items go in front in a fixed order: coming or going text, state text, node, tag, user text
// 1, user text 2, then the alarm text. Node, tag and user texts depend on their switches, and a
// user text that is switched on brings its blank even when it is empty. An empty coming, going or
// state text adds nothing.
TEST_P(MessageTextTest, PutsTheSelectedItemsInFrontWithOneBlankEach)
{
    const TextCase &c = GetParam();
    // Without this the rows with comming set to false would be dropped before any text is built.
    forwarder.TransferGoingMessages = 1;
    forwarder.AddNode = c.addNode;
    forwarder.AddTag = c.addTag;
    forwarder.AddUserText1 = c.addUserText1;
    forwarder.AddUserText2 = c.addUserText2;
    forwarder.TxtComming = c.txtComming;
    forwarder.TxtGoing = c.txtGoing;
    forwarder.TxtLoLo = c.txtLoLo;
    forwarder.TxtLo = c.txtLo;
    // State texts are trimmed, but whether one is there is decided before that: "   " is not
    // empty, shrinks to nothing and still adds its one blank. The coming text is not trimmed, so "
    // K " ends with two blanks before the alarm text.
    forwarder.TxtHi = c.txtHi;
    forwarder.TxtHiHi = c.txtHiHi;
    CFixMessage msg = TankLevelAlarm();
    msg.m_bComming = c.comming;
    msg.m_nState = c.state;
    msg.m_strText = c.alarmText;
    msg.m_strUserTxt1 = c.userText1;
    msg.m_strUserTxt2 = c.userText2;

    Forward(msg);

    EXPECT_THAT(forwarder.commands, ElementsAre(Send2("Team1", c.expected, 0)));
}

// clang-format off
const TextCase kTextCases[] = {
    {.name = "NothingInFront", .expected = "Level high"},
    {.name = "EverythingInItsOrder", .addNode = 1, .addTag = 1, .addUserText1 = 1, .addUserText2 = 1,
     .txtComming = "KOMMT", .txtHi = "HI", .state = 3,
     .expected = "KOMMT HI SCADA1 TANK_LEVEL U1 U2 Level high"},
    {.name = "EmptyAlarmTextWithNode", .addNode = 1, .alarmText = "", .expected = "SCADA1 "},
    {.name = "EmptyUserText1StillBringsItsBlank", .addUserText1 = 1, .userText1 = "",
     .expected = " Level high"},
    {.name = "UserText2BeforeAlarmText", .addUserText2 = 1, .expected = "U2 Level high"},
    {.name = "StateLoLo", .txtLoLo = "LL", .txtLo = "L", .txtHi = "H", .txtHiHi = "HH", .state = 1,
     .expected = "LL Level high"},
    {.name = "StateLo", .txtLoLo = "LL", .txtLo = "L", .txtHi = "H", .txtHiHi = "HH", .state = 2,
     .expected = "L Level high"},
    {.name = "StateHi", .txtLoLo = "LL", .txtLo = "L", .txtHi = "H", .txtHiHi = "HH", .state = 3,
     .expected = "H Level high"},
    {.name = "StateHiHi", .txtLoLo = "LL", .txtLo = "L", .txtHi = "H", .txtHiHi = "HH", .state = 4,
     .expected = "HH Level high"},
    {.name = "StateFiveHasNoText", .txtLoLo = "LL", .txtLo = "L", .txtHi = "H", .txtHiHi = "HH",
     .state = 5, .expected = "Level high"},
    {.name = "StateZeroHasNoText", .txtLoLo = "LL", .txtHi = "H", .state = 0,
     .expected = "Level high"},
    {.name = "StateTextIsTrimmed", .txtHi = " HI ", .state = 3, .expected = "HI Level high"},
    {.name = "StateTextOfBlanksAddsOneBlank", .txtHi = "   ", .state = 3,
     .expected = " Level high"},
    {.name = "EmptyStateTextAddsNothing", .state = 3, .expected = "Level high"},
    {.name = "ComingTextKeepsItsBlanks", .txtComming = " K ", .expected = " K  Level high"},
    {.name = "GoingTextForGoingAlarm", .txtComming = "KOMMT", .txtGoing = "GEHT", .comming = false,
     .expected = "GEHT Level high"},
    {.name = "GoingAlarmWithoutGoingText", .txtComming = "KOMMT", .comming = false,
     .expected = "Level high"},
    {.name = "QuotesBecomeSingleCommasAndBracketsStay", .alarmText = "a \"b\", [c])",
     .expected = "a 'b', [c])"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Texts, MessageTextTest, ::testing::ValuesIn(kTextCases), named_rows::RowName());

TEST_F(ForwardingTest, PriorityGoesOnlyWhileSwitchedOn)
{
    CFixMessage msg = TankLevelAlarm();
    msg.m_nPriority = 4;
    // Goes out with priority 0 although the record says 4, since the switch is still off.
    Forward(msg);
    forwarder.UseMessagePriority = 1;
    Forward(msg);

    EXPECT_THAT(forwarder.commands,
                ElementsAre(Send2("Team1", "Level high", 0), Send2("Team1", "Level high", 4)));
}

TEST_F(ForwardingTest, OpenCallListHoldsEachCallIdOnce)
{
    forwarder.SignFixToNorv = 1;
    CFixMessage second = TankLevelAlarm();
    second.m_strTag = "PUMP";

    Forward(TankLevelAlarm());
    Forward(second);
    Forward(TankLevelAlarm());

    // The repeated alarm neither adds a second entry nor moves the first one, so the list stays in
    // the order in which the calls were opened.
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|TANK_LEVEL", "SCADA1|PUMP"));
    // Only the list leaves out duplicates; the repeated alarm is sent again. Three commands also
    // mean that no SignCid went out, as neither tag is acknowledged at the node.
    EXPECT_EQ(forwarder.commands.size(), 3u);
}

TEST_F(ForwardingTest, OpenCallListStaysEmptyWhileSigningTowardsTheServerIsOff)
{
    Forward(TankLevelAlarm());

    EXPECT_THAT(forwarder.m_OpenCallIds, IsEmpty());
    EXPECT_EQ(forwarder.commands.size(), 1u);
}

TEST_F(ForwardingTest, DiagnosticLinesShowTheRecordAsItArrived)
{
    forwarder.m_bDiagnose = true;
    forwarder.ConditionType = 1;
    forwarder.ConditionText = "X";
    node.tagTypes["SCADA1|TANK_LEVEL"] = 17;
    CFixMessage msg = TankLevelAlarm();
    msg.m_strUserTxt1 = " X ";
    msg.m_strUserTxt2 = "two";

    Forward(msg);

    // UserTxt1 still has its blanks here, although the condition trims that text later, so the
    // lines must be written before the filter runs. The tag type line comes last, once the record
    // has passed.
    EXPECT_THAT(trace.events,
                ElementsAre("connect", "begin 80000000",
                            "print FIX: Comming=1, Area=Norvicaster.Team1, Node=SCADA1, "
                            "Tag=TANK_LEVEL, State=-1\n",
                            "print      Priority=3, Text=Level high\n",
                            "print      UserTxt1= X , UserTxt2=two\n",
                            "print  *** TagType=17\n"));
}

TEST_F(ForwardingTest, TagTypeLineIsWrittenWithoutDiagnosticsAndWithoutHeader)
{
    Forward(TankLevelAlarm());

    // The type is -1 because node.tagTypes has no entry for this tag. The connect and begin events
    // are missing since they belong to the diagnostic output, which is off.
    EXPECT_THAT(trace.events, ElementsAre("print  *** TagType=-1\n"));
    EXPECT_THAT(node.CallsStartingWith("FindTagType"), ElementsAre("FindTagType SCADA1 TANK_LEVEL"));
}

TEST_F(ForwardingTest, TagTypeIsNotLookedUpWhileNoTraceServerTakesTheLine)
{
    // The look-up serves the trace line, and in the database tests it takes up to 254 list calls,
    // so it is skipped when nobody takes the line. The command must be the same without it.
    trace.takesLines = false;

    Forward(TankLevelAlarm());

    EXPECT_THAT(node.CallsStartingWith("FindTagType"), IsEmpty());
    EXPECT_THAT(trace.events, IsEmpty());
    EXPECT_THAT(forwarder.commands, ElementsAre(Send2("Team1", "Level high", 0)));
}

TEST_F(ForwardingTest, DroppedRecordWritesNoTagTypeLine)
{
    CFixMessage msg = TankLevelAlarm();
    msg.m_strArea = "ALL";

    Forward(msg);

    EXPECT_THAT(trace.events, IsEmpty());
    EXPECT_THAT(node.CallsStartingWith("FindTagType"), IsEmpty());
}

TEST_F(ForwardingTest, RecordWithoutNodeRunsDiagnosticsAndSignStepThenStops)
{
    forwarder.m_bDiagnose = true;
    forwarder.SignFixToNorv = 1;
    forwarder.m_OpenCallIds = {"SCADA1|T1"};

    Forward(CFixMessage{});

    EXPECT_EQ(trace.events.size(), 5u);  // connect, header, three lines
    // T1 is not acknowledged, so asking about it sends nothing, but the question proves that the
    // sign step ran. A FindTagType call here would mean that the record without a node had got
    // past the filters.
    EXPECT_THAT(node.calls, ElementsAre("IsAck SCADA1 T1"));
    EXPECT_THAT(forwarder.commands, IsEmpty());
}

TEST_F(ForwardingTest, RecordWithoutTagIsNotForwarded)
{
    CFixMessage msg = TankLevelAlarm();
    msg.m_strTag.clear();

    Forward(msg);

    EXPECT_THAT(forwarder.commands, IsEmpty());
}

TEST_F(ForwardingTest, SignStepRunsBeforeTheRecordIsFilteredOrSent)
{
    forwarder.SignFixToNorv = 1;
    forwarder.m_OpenCallIds = {"SCADA1|T1"};
    node.SetAcknowledged("SCADA1", "T1");
    CFixMessage dropped = TankLevelAlarm();
    dropped.m_strArea = "Q";

    Forward(dropped);
    Forward(TankLevelAlarm());

    // The first record is dropped for its area, yet the acknowledged call is reported on that
    // occasion.
    EXPECT_THAT(forwarder.commands,
                ElementsAre("[SignCid(SCADA1|T1)]", Send2("Team1", "Level high", 0)));
    // One IsAck for two records: once reported, T1 has left the open list and is not asked about
    // again.
    EXPECT_THAT(node.calls, ElementsAre("IsAck SCADA1 T1", "FindTagType SCADA1 TANK_LEVEL"));
}

TEST_F(ForwardingTest, AlarmComingAgainAfterItsAcknowledgementIsOpenAgain)
{
    forwarder.SignFixToNorv = 1;
    forwarder.m_OpenCallIds = {"SCADA1|TANK_LEVEL"};
    node.SetAcknowledged("SCADA1", "TANK_LEVEL");

    Forward(TankLevelAlarm());

    // The sign step has to come first. It reports the old call and takes it off the list, and then
    // the new send2 puts the same id back. In the other order the node's old acknowledgement would
    // sign the new alarm at once and leave the list empty.
    EXPECT_THAT(forwarder.commands,
                ElementsAre("[SignCid(SCADA1|TANK_LEVEL)]", Send2("Team1", "Level high", 0)));
    EXPECT_THAT(forwarder.m_OpenCallIds, ElementsAre("SCADA1|TANK_LEVEL"));
}

} // namespace
