// Choosing the alarm user queue.
#include "app/QueueDlg.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using named_rows::PrintTo;

struct OpenCase
{
    const char *name;
    const char *queue;
    // The index in the list, or -1 when no item matches.
    int selected;
    // What the field shows after opening: the item's own spelling if one was selected, else the
    // name as given.
    const char *field;
};

class QueueDialogOpenTest : public ::testing::TestWithParam<OpenCase> {};

// Case is ignored and the first match wins: "Alarm" fits both items and selects index 0. The match
// runs one way only, so "AlarmUserQueue10" selects nothing although "AlarmUserQueue1" is its
// beginning. The unmatched name must stay in the field, or pressing OK would lose it.
TEST_P(QueueDialogOpenTest, SelectsTheFirstItemThatBeginsWithTheName)
{
    const OpenCase &c = GetParam();
    FakeDialogHost host(IDD_QUEUE_DIALOG);
    CQueueDlg dialog;
    // Has to be set before opening, which is when the dialog fills its field from it.
    dialog.m_strQueue = c.queue;

    EXPECT_TRUE(host.Open(dialog));

    EXPECT_EQ(host.GetCurSel(IDC_QUEUE_COMBO), c.selected);
    EXPECT_EQ(host.GetControlText(IDC_QUEUE_COMBO), c.field);
}

const OpenCase kOpenCases[] = {
    {"SecondItem", "AlarmUserQueue2", 1, "AlarmUserQueue2"},
    {"OtherCase", "alarmuserqueue1", 0, "AlarmUserQueue1"},
    {"Prefix", "Alarm", 0, "AlarmUserQueue1"},
    {"OwnName", "MYQUEUE", -1, "MYQUEUE"},
    {"LongerThanAnItem", "AlarmUserQueue10", -1, "AlarmUserQueue10"},
};

INSTANTIATE_TEST_SUITE_P(Names, QueueDialogOpenTest, ::testing::ValuesIn(kOpenCases), named_rows::RowName());

// The field is not checked: an empty text is accepted and replaces the earlier name.
TEST(QueueDialog, OkTakesTheFieldWhateverItHolds)
{
    FakeDialogHost host(IDD_QUEUE_DIALOG);
    CQueueDlg dialog;
    dialog.m_strQueue = "AlarmUserQueue1";
    host.Open(dialog);

    host.Type(IDC_QUEUE_COMBO, "");
    host.PressOK();

    EXPECT_EQ(dialog.m_strQueue, "");
    EXPECT_THAT(host.endResults, ElementsAre(IDOK));
}

TEST(QueueDialog, CancelAndCloseBoxCopyNothing)
{
    FakeDialogHost host(IDD_QUEUE_DIALOG);
    CQueueDlg dialog;
    dialog.m_strQueue = "AlarmUserQueue1";
    host.Open(dialog);
    host.Type(IDC_QUEUE_COMBO, "OTHER");

    // Three ways out are tried on one dialog, which the fake host leaves callable after it has
    // ended. Each must end with IDCANCEL and leave the typed "OTHER" behind.
    host.PressCancel();
    dialog.OnCancelCommand(true);
    dialog.OnSysCommand(SC_CLOSE);

    EXPECT_EQ(dialog.m_strQueue, "AlarmUserQueue1");
    EXPECT_THAT(host.endResults, ElementsAre(IDCANCEL, IDCANCEL, IDCANCEL));
}

class ChooseQueueTest : public DialogTest
{
protected:
    // The script plays the user in the queue dialog and gets that dialog's host, not the window's.
    // It runs inside the click, so it has to press a button itself, and on return the answer has
    // already been dealt with.
    void Choose(const std::function<void(FakeDialogHost &)> &script)
    {
        host.modalScript = script;
        host.Click(IDC_CHOOSE_QUEUE);
    }
};

struct ChooseCase
{
    const char *name;
    bool confirm;  // OK, else "Abbrechen"
    // The name the window holds and shows afterwards.
    const char *queueName;
    std::map<std::string, std::string> profile;  // empty: no profile written
    std::vector<std::string> nodeCalls;
    std::vector<std::string> traceEvents;
};

class ChooseQueueAnswerTest : public ChooseQueueTest, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseQueueAnswerTest, OnlyAConfirmedNameIsStoredHandedOverAndShown)
{
    const ChooseCase &c = GetParam();
    // Time is not advanced, so no detection runs and the node calls can only come from the choice.
    Open(0, true);
    trace.events.clear();

    Choose([&c](FakeDialogHost &queue) {
        queue.Type(IDC_QUEUE_COMBO, "MYQUEUE");
        if (c.confirm)
            queue.PressOK();
        else
            queue.PressCancel();
    });

    EXPECT_EQ(dlg->QueueName, c.queueName);
    // Checked apart from the entries, because an empty profile file and a missing one would both
    // give no entries.
    EXPECT_EQ(ProfileExists(), !c.profile.empty());
    EXPECT_EQ(ProfileEntries(), c.profile);
    EXPECT_EQ(node.calls, c.nodeCalls);
    EXPECT_EQ(host.GetControlText(IDC_QUEUE_NAME), c.queueName);
    EXPECT_EQ(trace.events, c.traceEvents);
    EXPECT_EQ(host.modalRuns, 1);
}

// clang-format off
const ChooseCase kChooseCases[] = {
    {"Confirmed", true, "MYQUEUE", {{"FIX/QueueName", "MYQUEUE"}}, {"SetAlarmQueue MYQUEUE"},
     {"connect", "begin 80000000", "print FIX: Set MessageQueue=MYQUEUE\n"}},
    {"Cancelled", false, "AlarmUserQueue1", {}, {}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Answers, ChooseQueueAnswerTest, ::testing::ValuesIn(kChooseCases), named_rows::RowName());

// Opening selects the matching item and so puts its spelling in the field; OK then copies the
// field. The stored name changes its case without the user typing anything.
TEST_F(ChooseQueueTest, NameInOtherCaseIsStoredWithTheItemsCase)
{
    WriteProfile("[FIX]\r\nQueueName=alarmuserqueue1\r\n");
    Open();

    Choose([](FakeDialogHost &queue) { queue.PressOK(); });

    EXPECT_EQ(ProfileEntries().at("FIX/QueueName"), "AlarmUserQueue1");
}

// The new name is not compared with the old one. Confirming the default therefore writes the key
// to a profile that did not have it and calls the node once more.
TEST_F(ChooseQueueTest, SameNameIsStoredAndHandedOverAgain)
{
    Open();

    Choose([](FakeDialogHost &queue) { queue.PressOK(); });

    EXPECT_EQ(ProfileEntries().at("FIX/QueueName"), "AlarmUserQueue1");
    EXPECT_THAT(node.calls, ElementsAre("SetAlarmQueue AlarmUserQueue1"));
}

// Setting the text of an edit control raises EN_CHANGE just as typing does, so a refresh could be
// mistaken for input. Comparing the whole map shows that no further settings are written.
TEST_F(ChooseQueueTest, RefreshShowsStoredTextsAndWritesNothingElse)
{
    Open();
    host.Type(IDC_TXT_COMMING, " Kommt ");

    Choose([](FakeDialogHost &queue) { queue.PressOK(); });

    EXPECT_EQ(host.GetControlText(IDC_TXT_COMMING), "Kommt");
    EXPECT_EQ(ProfileEntries(), (std::map<std::string, std::string>{
                                    {"FIX/QueueName", "AlarmUserQueue1"},
                                    {"Messages/TxtComming", "Kommt"}}));
}

TEST_F(ChooseQueueTest, PollingGoesOnFromTheOldQueueWhileTheDialogIsOpen)
{
    Open();
    host.Advance(100);
    node.calls.clear();
    node.AddItem({Alarm("T1")});

    Choose([&](FakeDialogHost &queue) {
        // Moves the main window's clock while the queue dialog is still open, so a poll tick falls
        // inside the modal run, before the new name is typed.
        host.Advance(1000);
        queue.Type(IDC_QUEUE_COMBO, "Q2");
        queue.PressOK();
    });

    // A tick reads each record as its item is taken, before the next take.
    EXPECT_THAT(node.calls,
                ElementsAre("Read", "FindTagType SCADA1 T1", "Read", "SetAlarmQueue Q2"));
    EXPECT_EQ(servers.Commands().size(), 1u);
}

// The choice is handed over at once, at 100 ms, although the node is not yet known. Detection at
// 5100 ms then passes on the window's current name, so it must be the chosen one and not the one
// read at start.
TEST_F(ChooseQueueTest, QueueChosenDuringTheStartDelayIsHandedOverAgainOnceTheNodeIsKnown)
{
    Open(5);
    host.Advance(100);

    Choose([](FakeDialogHost &queue) {
        queue.Type(IDC_QUEUE_COMBO, "AlarmUserQueue2");
        queue.PressOK();
    });
    host.Advance(5000);

    // No read appears, as the first poll tick would only come at 6100 ms.
    EXPECT_THAT(node.calls, ElementsAre("SetAlarmQueue AlarmUserQueue2", "Load",
                                        "SetAlarmQueue AlarmUserQueue2"));
}

} // namespace
