// The simulator's reading of commands and of its own command line.
#include "sim/paging/SimCommand.h"
#include "sim/paging/SimOptions.h"
#include "sim/paging/shared/SimCallBook.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct ParseCase
{
    const char *name;
    const char *text;
    SimCommandKind kind;
    const char *callId;
    const char *messageText;
    qint64 priority;
};

void PrintTo(const ParseCase &row, std::ostream *out)
{
    *out << row.name;
}

class SimCommandParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(SimCommandParseTest, Parses)
{
    const ParseCase &row = GetParam();
    const SimCommand command = ParseSimCommand(QString::fromUtf8(row.text));
    EXPECT_EQ(command.kind, row.kind) << command.strError.toStdString();
    EXPECT_EQ(command.strCallId.toStdString(), row.callId);
    EXPECT_EQ(command.strText.toStdString(), row.messageText);
    EXPECT_EQ(command.nPriority, row.priority);
    EXPECT_EQ(command.strError.isEmpty(), row.kind != SimCommandKind::Invalid);
}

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

INSTANTIATE_TEST_SUITE_P(Commands, SimCommandParseTest, ::testing::ValuesIn(kParseCases),
                         named_rows::RowName());

TEST(SimCallBook, CallsMoveFromOpenToSignedOrAborted)
{
    CSimCallBook book;
    EXPECT_FALSE(book.Open("N|T1", "A", "t", 1));
    EXPECT_FALSE(book.Open("N|T2", "A", "t", 1));
    EXPECT_EQ(book.Close("N|T1", SimCallState::Signed), "signed");
    EXPECT_EQ(book.Close("N|T1", SimCallState::Aborted), "already signed");
    EXPECT_EQ(book.Close("N|T2", SimCallState::Aborted), "aborted");
    EXPECT_EQ(book.Close("N|T3", SimCallState::Signed), "unknown call");
    // The same alarm coming again opens its call anew.
    EXPECT_TRUE(book.Open("N|T1", "B", "u", 2));
    ASSERT_NE(book.Find("N|T1"), nullptr);
    EXPECT_EQ(book.Find("N|T1")->state, SimCallState::Open);
    EXPECT_EQ(book.Describe().size(), 2u);
}

TEST(SimCallBook, DescribesTextsAsTheyStand)
{
    // Texts that look like placeholders or hold any bytes come back unchanged.
    CSimCallBook book;
    book.Open("N|%4", "%5 \xff", "100% %1\n\xc3\xa9", -3);
    book.Close("N|%4", SimCallState::Aborted);
    ASSERT_EQ(book.Describe().size(), 1u);
    EXPECT_EQ(book.Describe()[0],
              "N|%4 aborted (area \"%5 \xff\", priority -3, \"100% %1\n\xc3\xa9\")");
}

struct OptionsCase
{
    const char *name;
    QStringList arguments;
    bool ok;
    SimAction action;
    const char *errorPart;
};

void PrintTo(const OptionsCase &row, std::ostream *out)
{
    *out << row.name;
}

class SimOptionsTest : public ::testing::TestWithParam<OptionsCase>
{
};

TEST_P(SimOptionsTest, Reads)
{
    const OptionsCase &row = GetParam();
    SimOptions options;
    QString error;
    EXPECT_EQ(ParseSimOptions(row.arguments, options, error), row.ok) << error.toStdString();
    if (row.ok) {
        EXPECT_EQ(options.action, row.action);
    } else {
        EXPECT_TRUE(error.contains(QLatin1String(row.errorPart))) << error.toStdString();
    }
}

const OptionsCase kOptionsCases[] = {
    {"NothingServes", {}, true, SimAction::Serve, ""},
    {"ServeWithOptions",
     {"serve", "--fail", "--delay", "250", "--log", "/tmp/x"},
     true,
     SimAction::Serve,
     ""},
    {"OptionsAloneServe", {"--delay", "0"}, true, SimAction::Serve, ""},
    {"Help", {"--help"}, true, SimAction::Help, ""},
    {"Ack", {"ack", "SCADA1|T1", "--by", "Smith"}, true, SimAction::Ack, ""},
    {"AckHeld", {"ack", "SCADA1|T1", "--on-next-command"}, true, SimAction::Ack, ""},
    {"AckWithoutCallId", {"ack", "--by", "Smith"}, false, SimAction::Ack, "call id"},
    {"AckByWithoutName", {"ack", "N|T", "--by"}, false, SimAction::Ack, "needs a value"},
    {"Event", {"event", "[x]"}, true, SimAction::Event, ""},
    {"FailOff", {"fail", "off"}, true, SimAction::Fail, ""},
    {"FailMaybe", {"fail", "maybe"}, false, SimAction::Fail, "on or off"},
    {"DelayTooLong", {"delay", "600001"}, false, SimAction::Delay, "600000"},
    {"DelayNegative", {"delay", "-1"}, false, SimAction::Delay, "milliseconds"},
    {"ServeUnknownOption", {"serve", "--fast"}, false, SimAction::Serve, "--fast"},
    {"UnknownCommand", {"page"}, false, SimAction::Serve, "unknown command"},
    {"CallsWithArgument", {"calls", "all"}, false, SimAction::Calls, "no arguments"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, SimOptionsTest, ::testing::ValuesIn(kOptionsCases),
                         named_rows::RowName());

} // namespace
