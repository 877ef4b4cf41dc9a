// The simulator's reading of commands and of its own command line.
#include "sim/paging/SimCommand.h"
#include "sim/paging/shared/SimCallBook.h"
#include "sim/paging/shared/SimOptions.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One command and what must come out of it. Rows for invalid commands expect empty texts and
// priority 0, so a refused command must not hand on parts it had already read.
struct ParseCase
{
    const char *name;
    const char *text;
    SimCommandKind kind;
    const char *callId;
    const char *messageText;
    qint64 priority;
};

// Lets googletest show the row's name in place of its bytes.
void PrintTo(const ParseCase &row, std::ostream *out)
{
    *out << row.name;
}

class SimCommandParseTest : public ::testing::TestWithParam<ParseCase>
{
};

// The message text stands unescaped between its quotes and may itself hold quotes and commas, as
// in Ventil "V1","",zu"," with a blank at its end. The next quote therefore does not end it; the
// arguments behind it have to be told apart from it. The closing comma before the bracket is
// required, and a line end after the command makes it invalid.
TEST_P(SimCommandParseTest, Parses)
{
    const ParseCase &row = GetParam();
    const SimCommand command = ParseSimCommand(QString::fromUtf8(row.text));
    EXPECT_EQ(command.kind, row.kind) << command.strError.toStdString();
    EXPECT_EQ(command.strCallId.toStdString(), row.callId);
    EXPECT_EQ(command.strText.toStdString(), row.messageText);
    // A priority of 99999999999999999999 is beyond the 64-bit range and makes the command invalid
    // instead of being clipped.
    EXPECT_EQ(command.nPriority, row.priority);
    // An error text is there exactly when the command is invalid.
    EXPECT_EQ(command.strError.isEmpty(), row.kind != SimCommandKind::Invalid);
}

// clang-format off
const ParseCase kParseCases[] = {
    {"Send2", R"([send2("Halle","Pumpe aus","",2,"Quorvel","SCADA1|P1",)])", SimCommandKind::Send2,
     "SCADA1|P1", "Pumpe aus", 2},
    {"Send2TextWithQuotesAndCommas",
     R"([send2("A","Ventil "V1","",zu"," ","",0,"Quorvel","N|T",)])", SimCommandKind::Send2, "N|T",
     R"(Ventil "V1","",zu"," )", 0},
    {"Send2NegativePriority", R"([send2("A","t","",-5,"Quorvel","N|T",)])", SimCommandKind::Send2,
     "N|T", "t", -5},
    {"Send2Umlauts", "[send2(\"A\",\"K\xC3\xBChler\",\"\",1,\"Quorvel\",\"N|T\",)]",
     SimCommandKind::Send2, "N|T", "K\xC3\xBChler", 1},
    {"Send2TextWithNewline", "[send2(\"A\",\"a\nb\",\"\",1,\"Quorvel\",\"N|T\",)]",
     SimCommandKind::Send2, "N|T", "a\nb", 1},
    {"Send2SixArguments", R"([send2("A","t","",1,"Quorvel","N|T")])", SimCommandKind::Invalid, "",
     "", 0},
    {"Send2PriorityNotANumber", R"([send2("A","t","",x,"Quorvel","N|T",)])",
     SimCommandKind::Invalid, "", "", 0},
    {"Send2PriorityOutOfRange", R"([send2("A","t","",99999999999999999999,"Quorvel","N|T",)])",
     SimCommandKind::Invalid, "", "", 0},
    {"Send2TrailingNewline", "[send2(\"A\",\"t\",\"\",1,\"Quorvel\",\"N|T\",)]\n",
     SimCommandKind::Invalid, "", "", 0},
    {"SignCid", "[SignCid(SCADA1|T1)]", SimCommandKind::SignCid, "SCADA1|T1", "", 0},
    {"AbortCid", "[AbortCid(SCADA1|T1)]", SimCommandKind::AbortCid, "SCADA1|T1", "", 0},
    {"SignCidWrongCase", "[signcid(SCADA1|T1)]", SimCommandKind::Invalid, "", "", 0},
    {"SignCidUnclosed", "[SignCid(SCADA1|T1]", SimCommandKind::Invalid, "", "", 0},
    {"Exit", "[exit()]", SimCommandKind::Exit, "", "", 0},
    {"ExitWithArgument", "[exit(1)]", SimCommandKind::Invalid, "", "", 0},
    {"Empty", "", SimCommandKind::Invalid, "", "", 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Commands, SimCommandParseTest, ::testing::ValuesIn(kParseCases),
                         named_rows::RowName());

// Open tells whether the call id was known before, and Close answers with a text for the sender.
// The first end of a call counts: after "signed", an abort changes nothing and is answered with
// "already signed".
TEST(SimCallBook, CallsMoveFromOpenToSignedOrAborted)
{
    CSimCallBook book;
    EXPECT_FALSE(book.Open("N|T1", "A", "t", 1));
    EXPECT_FALSE(book.Open("N|T2", "A", "t", 1));
    EXPECT_EQ(book.Close("N|T1", SimCallState::Signed), "signed");
    EXPECT_EQ(book.Close("N|T1", SimCallState::Aborted), "already signed");
    EXPECT_EQ(book.Close("N|T2", SimCallState::Aborted), "aborted");
    // Closing an unknown call must not add it to the book.
    EXPECT_EQ(book.Close("N|T3", SimCallState::Signed), "unknown call");
    // The same alarm coming again opens its call anew.
    EXPECT_TRUE(book.Open("N|T1", "B", "u", 2));
    ASSERT_NE(book.Find("N|T1"), nullptr);
    EXPECT_EQ(book.Find("N|T1")->state, SimCallState::Open);
    // Two calls, T1 and T2: opening T1 again reused its entry, and T3 was never entered.
    EXPECT_EQ(book.Describe().size(), 2u);
}

TEST(SimCallBook, DescribesTextsAsTheyStand)
{
    // Texts that look like placeholders or hold any bytes come back unchanged.
    CSimCallBook book;
    // If the description were put together by filling numbered places one after another, the %5
    // and %1 in these texts would be replaced too. The byte \xff is not valid UTF-8 and would be
    // lost in a conversion to QString and back.
    book.Open("N|%4", "%5 \xff", "100% %1\n\xc3\xa9", -3);
    book.Close("N|%4", SimCallState::Aborted);
    ASSERT_EQ(book.Describe().size(), 1u);
    EXPECT_EQ(book.Describe()[0],
              "N|%4 aborted (area \"%5 \xff\", priority -3, \"100% %1\n\xc3\xa9\")");
}

// The same line can be right on one platform and wrong on the other: fail takes a status number
// only over Com, serve takes --bare only over Bus, and help after other options works only over
// Bus.
struct OptionsCase
{
    const char *name;
    SimPlatform platform;
    std::vector<std::string> arguments;
    bool ok;
    // Checked only for lines that are accepted; in the other rows it has no effect.
    SimAction action;
    // A piece of the error message that names the cause, checked only for lines that are refused.
    const char *errorPart;
};

void PrintTo(const OptionsCase &row, std::ostream *out)
{
    *out << row.name;
}

// Answers each variable as if it were unset, so that settings of the machine running the tests
// cannot change a result.
std::string NoEnvironment(const char *)
{
    return {};
}

class SimOptionsTest : public ::testing::TestWithParam<OptionsCase>
{
};

TEST_P(SimOptionsTest, Reads)
{
    const OptionsCase &row = GetParam();
    SimOptions options;
    std::string error;
    // The outcome is compared first, with the parser's message shown on a mismatch. A refused line
    // is then held only to a part of its message, which leaves the rest of the wording free.
    EXPECT_EQ(ParseSimOptions(row.arguments, row.platform, NoEnvironment, options, error), row.ok)
        << error;
    if (row.ok) {
        EXPECT_EQ(options.action, row.action);
    } else {
        EXPECT_NE(error.find(row.errorPart), std::string::npos) << error;
    }
}

// Short names that keep each row of the table on one line.
constexpr SimPlatform kBus = SimPlatform::Bus;
constexpr SimPlatform kCom = SimPlatform::Com;

// clang-format off
const OptionsCase kOptionsCases[] = {
    {"NothingServes", kBus, {}, true, SimAction::Serve, ""},
    {"ServeWithOptions", kBus, {"serve", "--fail", "--delay", "250", "--log", "/tmp/x"}, true, SimAction::Serve, ""},
    {"OptionsAloneServe", kBus, {"--delay", "0"}, true, SimAction::Serve, ""},
    {"Help", kBus, {"--help"}, true, SimAction::Help, ""},
    {"HelpAfterOptions", kBus, {"--fail", "-h"}, true, SimAction::Help, ""},
    {"Ack", kBus, {"ack", "SCADA1|T1", "--by", "Smith"}, true, SimAction::Ack, ""},
    {"AckHeld", kBus, {"ack", "SCADA1|T1", "--on-next-command"}, true, SimAction::Ack, ""},
    {"AckWithoutCallId", kBus, {"ack", "--by", "Smith"}, false, SimAction::Ack, "call id"},
    {"AckByWithoutName", kBus, {"ack", "N|T", "--by"}, false, SimAction::Ack, "needs a value"},
    {"Event", kBus, {"event", "[x]"}, true, SimAction::Event, ""},
    {"FailOff", kBus, {"fail", "off"}, true, SimAction::Fail, ""},
    {"FailMaybe", kBus, {"fail", "maybe"}, false, SimAction::Fail, "on or off"},
    {"FailStatusOnlyOverCom", kBus, {"fail", "0x800706BE"}, false, SimAction::Fail, "on or off"},
    {"DelayTooLong", kBus, {"delay", "600001"}, false, SimAction::Delay, "600000"},
    {"DelayNegative", kBus, {"delay", "-1"}, false, SimAction::Delay, "milliseconds"},
    {"ServeUnknownOption", kBus, {"serve", "--fast"}, false, SimAction::Serve, "--fast"},
    {"Bare", kBus, {"serve", "--bare"}, true, SimAction::Serve, ""},
    {"UnknownCommand", kBus, {"page"}, false, SimAction::Serve, "unknown command"},
    {"WakeOnlyOverCom", kBus, {"wake"}, false, SimAction::Serve, "unknown command"},
    {"RegServerOnlyOverCom", kBus, {"/RegServer"}, false, SimAction::Serve, "unknown command"},
    {"CallsWithArgument", kBus, {"calls", "all"}, false, SimAction::Calls, "no arguments"},
    {"ComNothingServes", kCom, {}, true, SimAction::Serve, ""},
    {"ComEmbedding", kCom, {"-Embedding"}, true, SimAction::Embedding, ""},
    {"ComEmbeddingSlash", kCom, {"/embedding"}, true, SimAction::Embedding, ""},
    {"ComRegServer", kCom, {"/RegServer"}, true, SimAction::RegServer, ""},
    {"ComUnregServer", kCom, {"-unregserver"}, true, SimAction::UnregServer, ""},
    {"ComHelp", kCom, {"/?"}, true, SimAction::Help, ""},
    {"ComHelpOnlyFirst", kCom, {"--fail", "--help"}, false, SimAction::Serve, "--help"},
    {"ComNoBare", kCom, {"serve", "--bare"}, false, SimAction::Serve, "--bare"},
    {"ComFailStatus", kCom, {"fail", "0x800706BE"}, true, SimAction::Fail, ""},
    {"ComFailWithoutValue", kCom, {"fail"}, false, SimAction::Fail, "0x800706BE"},
    {"ComHang", kCom, {"hang", "500", "advise"}, true, SimAction::Hang, ""},
    {"ComHangNowhere", kCom, {"hang", "500", "sleep"}, false, SimAction::Hang, "create, advise"},
    {"ComWake", kCom, {"wake"}, true, SimAction::Wake, ""},
    {"ComAck", kCom, {"ack", "SCADA1|T1", "--at", "12:00"}, true, SimAction::Ack, ""},
    {"ComUnknownOption", kCom, {"-fast"}, false, SimAction::Serve, "serve does not know '-fast'"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(CommandLines, SimOptionsTest, ::testing::ValuesIn(kOptionsCases),
                         named_rows::RowName());

TEST(SimOptionsValuesTest, TakesTheValuesOfTheLine)
{
    // Reused for all three lines below, so after each one only the values that this line sets are
    // checked.
    SimOptions options;
    std::string error;
    ASSERT_TRUE(
        ParseSimOptions({"ack", "N|T", "--by", "Smith", "--at", "07:30", "--on-next-command"},
                        SimPlatform::Bus, NoEnvironment, options, error));
    EXPECT_EQ(options.strCallId, "N|T");
    EXPECT_EQ(options.strBy, "Smith");
    EXPECT_EQ(options.strTime, "07:30");
    EXPECT_TRUE(options.bOnNextCommand);

    ASSERT_TRUE(
        ParseSimOptions({"fail", "0x800706BE"}, SimPlatform::Com, NoEnvironment, options, error));
    EXPECT_TRUE(options.bFail);
    // The text after fail does two things: it switches failing on and gives the status, read as a
    // hexadecimal number.
    EXPECT_EQ(options.nFailStatus, 0x800706BEul);

    ASSERT_TRUE(ParseSimOptions({"hang", "250", "Release"}, SimPlatform::Com, NoEnvironment,
                                options, error));
    EXPECT_EQ(options.nHangMs, 250u);
    // The step was typed as "Release" and its name comes back in small letters, so case does not
    // matter on the line.
    EXPECT_EQ(SimStepName(options.hangStep), "release");
}

// Serving takes its defaults from the environment; the line overrides them,
// and a bad value there is named.
TEST(SimOptionsValuesTest, ServesWithTheEnvironmentsDefaults)
{
    // Plays the environment: three variables are set and the others are empty, which counts as
    // unset.
    const auto environment = [](const char *name) -> std::string {
        const std::string variable = name;
        if (variable == "NORVICASTER_SIM_FAIL")
            return "on";
        if (variable == "NORVICASTER_SIM_DELAY")
            return "40";
        if (variable == "NORVICASTER_SIM_LOG")
            return "/tmp/sim.log";
        return {};
    };
    for (const SimPlatform platform : {SimPlatform::Bus, SimPlatform::Com}) {
        // Fresh for each platform, so that values from the first pass cannot make the second one
        // succeed.
        SimOptions options;
        std::string error;
        // The delay is given twice, 40 by the environment and 7 by the line, and 7 must win.
        // Failing and the log file are not on the line and come from the environment.
        ASSERT_TRUE(ParseSimOptions({"--delay", "7"}, platform, environment, options, error))
            << error;
        EXPECT_TRUE(options.bFail);
        EXPECT_EQ(options.nDelayMs, 7u);
        EXPECT_EQ(options.strLogFile, "/tmp/sim.log");
    }
    SimOptions options;
    std::string error;
    // The line is empty and so has no fault itself; the refusal comes from "soon", which is no
    // number. The message has to name the variable, or the user would search the command line in
    // vain.
    EXPECT_FALSE(ParseSimOptions(
        {}, SimPlatform::Bus,
        [](const char *name) { return std::string(name) == "NORVICASTER_SIM_DELAY" ? "soon" : ""; },
        options, error));
    EXPECT_NE(error.find("NORVICASTER_SIM_DELAY"), std::string::npos) << error;
}

} // namespace
