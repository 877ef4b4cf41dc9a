#pragma once
// The cases every dialog host answers alike, so that the fake the
// window-logic tests rely on does what the real windows do: which changes
// notify the logic, what the controls read back, how clicks, typing and
// choices arrive. Each lane instantiates them with its hosts
// (INSTANTIATE_TYPED_TEST_SUITE_P): the fake and the Qt host in
// tests/qt/DialogHostContractTest.cpp, the Win32 host in
// tests/windows/gui/Win32DialogHostContractTest.cpp.
#include "app/DialogHost.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "tests/qt/RecordingLogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dialog_host_contract {

// Builds the text a recorded notification is compared with: id 5 and code 768 give "command 5
// 768".
inline std::string Command(int id, int code)
{
    return "command " + std::to_string(id) + " " + std::to_string(code);
}

// The controls a template gives the logic, by kind.
inline std::vector<int> ControlsOfKind(int templateId, resources::ControlKind kind)
{
    // Keeps the template's order and leaves out items with the shared static id, which names no
    // single control. The template must exist, as the lookup is not checked for null.
    std::vector<int> ids;
    for (const resources::CDialogItem &item : resources::FindDialogTemplate(templateId)->items) {
        if (item.kind == kind && item.id != resources::kStaticId)
            ids.push_back(item.id);
    }
    return ids;
}

// A driver opens the host on a logic (the window shown) and acts as the
// user: Click, Type (replaces a field's text), Select (an item of a list, as
// with the arrow keys) and Wait (lets time pass for the timers). Its
// kThirdCheckState is what a check box set to the third state (2) reads
// back: the Win32 host's automatic check boxes are those of Windows, which
// have two states and show the third as checked (1).
template <typename Driver> class DialogHostContract : public ::testing::Test
{
protected:
    // Opens a window of the template; what set-up did is forgotten.
    IDialogHost &Open(int templateId)
    {
        // The old driver works on the old logic, so it goes before that logic is replaced. The
        // host returned is good only until the next Open, so tests with two windows finish with
        // the first before opening the second.
        m_pDriver.reset();
        m_pLogic = std::make_unique<CRecordingLogic>(templateId);
        m_pDriver = std::make_unique<Driver>(*m_pLogic);
        m_pLogic->m_calls.clear();
        return m_pDriver->Host();
    }

    // The calls since the last look, each run of the same call counted once
    // (a user typing three characters changes the text three times).
    std::vector<std::string> TakeCalls()
    {
        // Only neighbours are merged: A, A, B, A becomes A, B, A. A test that needs the true
        // number must ask the logic before this call, which clears the record.
        std::vector<std::string> calls;
        for (const std::string &call : m_pLogic->m_calls) {
            if (calls.empty() || calls.back() != call)
                calls.push_back(call);
        }
        m_pLogic->m_calls.clear();
        return calls;
    }

    // Usable only after Open, which creates the driver.
    Driver &User() { return *m_pDriver; }

    // The host goes before the logic it reports to.
    void TearDown() override
    {
        m_pDriver.reset();
        m_pLogic.reset();
    }

    // Declared before the driver, so that even without TearDown the driver would be destroyed
    // first.
    std::unique_ptr<CRecordingLogic> m_pLogic;
    std::unique_ptr<Driver> m_pDriver;
};

// The driver type is a parameter, so the tests reach the fixture's members through this->; without
// it the names would not be found in the dependent base class.
TYPED_TEST_SUITE_P(DialogHostContract);

using Calls = std::vector<std::string>;

// --- what a window holds when it opens ------------------------------------

TYPED_TEST_P(DialogHostContract, ControlsOpenEmptyUncheckedAndEnabled)
{
    for (const int templateId : {IDD_QUORVEL_DIALOG, IDD_QUEUE_DIALOG}) {
        IDialogHost &host = this->Open(templateId);
        for (const resources::CDialogItem &item :
             resources::FindDialogTemplate(templateId)->items) {
            if (item.id == resources::kStaticId)
                continue;
            // Names the template and control in a failure message, which would otherwise show only
            // the line inside the loop.
            SCOPED_TRACE("template " + std::to_string(templateId) + ", control "
                         + std::to_string(item.id));
            EXPECT_TRUE(host.IsControlEnabled(item.id));
            using K = resources::ControlKind;
            // Only fields and lists must open empty. Other kinds, such as buttons, are not checked
            // for text.
            if (item.kind == K::EditBox || item.kind == K::DropDownList
                || item.kind == K::DropDownCombo) {
                EXPECT_EQ(host.GetControlText(item.id), "");
            }
            if (item.kind == K::CheckBox || item.kind == K::RadioButton) {
                EXPECT_EQ(host.GetCheck(item.id), 0);
            }
            if (item.kind == K::DropDownList || item.kind == K::DropDownCombo) {
                // -1 means that no item is chosen.
                EXPECT_EQ(host.GetCurSel(item.id), -1);
            }
        }
    }
}

TYPED_TEST_P(DialogHostContract, ListsHoldTheTemplatesItems)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    for (const resources::CDialogItem &item :
         resources::FindDialogTemplate(IDD_QUORVEL_DIALOG)->items) {
        if (item.id != IDC_CONDITION_TYPE)
            continue;
        // An ASSERT, because the loop below asks for each item by index and makes sense only when
        // the counts agree.
        ASSERT_EQ(host.GetItemCount(item.id), static_cast<int>(item.items.size()));
        for (std::size_t i = 0; i < item.items.size(); ++i)
            EXPECT_EQ(host.GetItemText(item.id, static_cast<int>(i)), item.items[i]);
    }
    IDialogHost &queue = this->Open(IDD_QUEUE_DIALOG);
    ASSERT_EQ(queue.GetItemCount(IDC_QUEUE_COMBO), 2);
    EXPECT_EQ(queue.GetItemText(IDC_QUEUE_COMBO, 0), "AlarmUserQueue1");
    EXPECT_EQ(queue.GetItemText(IDC_QUEUE_COMBO, 1), "AlarmUserQueue2");
}

// --- changes the program makes ----------------------------------------------

TYPED_TEST_P(DialogHostContract, CheckStatesSetByTheProgramStayQuiet)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    for (const int id : ControlsOfKind(IDD_QUORVEL_DIALOG, resources::ControlKind::CheckBox)) {
        // In this order each state differs from the one set before, starting from the unchecked
        // box, and the box ends unchecked. A host with two states reads 1, 1, 0.
        for (const int state : {1, 2, 0}) {
            host.SetCheck(id, state);
            EXPECT_EQ(host.GetCheck(id), state == 2 ? TypeParam::kThirdCheckState : state) << id;
        }
    }
    // One radio button set leaves the others of its group as they were.
    host.SetCheck(IDC_SIGN_MODE_ACK, 1);
    host.SetCheck(IDC_SIGN_MODE_DELETE, 1);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_ACK), 1);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_DELETE), 1);
    // Covers every change since Open, check boxes and radio buttons alike.
    EXPECT_EQ(this->TakeCalls(), Calls{});
}

TYPED_TEST_P(DialogHostContract, SelectionSetByTheProgramStaysQuietAndShowsTheItem)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    // An item is chosen first, so that the clearing below can be seen. The index 7 works as
    // "outside" only while the list has at most seven items.
    host.SetCurSel(IDC_CONDITION_TYPE, 2);
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), 2);
    EXPECT_EQ(host.GetControlText(IDC_CONDITION_TYPE), host.GetItemText(IDC_CONDITION_TYPE, 2));
    // An index outside the list clears the selection and the field.
    host.SetCurSel(IDC_CONDITION_TYPE, 7);
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), -1);
    EXPECT_EQ(host.GetControlText(IDC_CONDITION_TYPE), "");
    // Must stand before the next Open, which empties the record and would hide a stray
    // notification.
    EXPECT_EQ(this->TakeCalls(), Calls{});

    IDialogHost &queue = this->Open(IDD_QUEUE_DIALOG);
    queue.SetCurSel(IDC_QUEUE_COMBO, 1);
    EXPECT_EQ(queue.GetCurSel(IDC_QUEUE_COMBO), 1);
    EXPECT_EQ(queue.GetControlText(IDC_QUEUE_COMBO), "AlarmUserQueue2");
    EXPECT_EQ(this->TakeCalls(), Calls{});
}

TYPED_TEST_P(DialogHostContract, TextSetIntoAListChoosesTheItemOfThatText)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    // The text comes from the host itself, so the test does not depend on the wording of the
    // template. It needs at least four items. The unknown text then moves the selection from 3 to
    // -1, as a plain list has no field for free text.
    host.SetControlText(IDC_CONDITION_TYPE, host.GetItemText(IDC_CONDITION_TYPE, 3));
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), 3);
    host.SetControlText(IDC_CONDITION_TYPE, "no such item");
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), -1);
    EXPECT_EQ(host.GetControlText(IDC_CONDITION_TYPE), "");
    EXPECT_EQ(this->TakeCalls(), Calls{});
}

// Unlike a plain list, a combo keeps text that matches none of its items and just has no
// selection.
TYPED_TEST_P(DialogHostContract, TextSetIntoAComboFieldStaysQuiet)
{
    IDialogHost &queue = this->Open(IDD_QUEUE_DIALOG);
    queue.SetControlText(IDC_QUEUE_COMBO, "MyQueue");
    EXPECT_EQ(queue.GetControlText(IDC_QUEUE_COMBO), "MyQueue");
    EXPECT_EQ(queue.GetCurSel(IDC_QUEUE_COMBO), -1);
    EXPECT_EQ(this->TakeCalls(), Calls{});
}

// Edit boxes differ from the other controls here: a change by the program is reported like one by
// the user. Setting "Tief" a second time changes nothing and is silent, while emptying the field
// is a change.
TYPED_TEST_P(DialogHostContract, TextSetIntoAnEditBoxIsReportedOnlyWhenItChanges)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    host.SetControlText(IDC_TXT_LO, "Tief");
    host.SetControlText(IDC_STATUS, "Warte");
    EXPECT_EQ(this->TakeCalls(),
              (Calls{Command(IDC_TXT_LO, EN_CHANGE), Command(IDC_STATUS, EN_CHANGE)}));
    host.SetControlText(IDC_TXT_LO, "Tief");
    EXPECT_EQ(this->TakeCalls(), Calls{});
    host.SetControlText(IDC_TXT_LO, "");
    EXPECT_EQ(this->TakeCalls(), Calls{Command(IDC_TXT_LO, EN_CHANGE)});
}

// The first string is not valid UTF-8 and the second is. Both must come back byte for byte, so a
// host that decodes text and replaces what it cannot read would fail.
TYPED_TEST_P(DialogHostContract, TextsKeepTheirBytes)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    const std::string latin1 = "K\xFChlung \x80";
    const std::string utf8 = "K\xC3\xBChlung \xE2\x82\xAC";
    host.SetControlText(IDC_TXT_HI, latin1);
    host.SetControlText(IDC_TXT_HIHI, utf8);
    EXPECT_EQ(host.GetControlText(IDC_TXT_HI), latin1);
    EXPECT_EQ(host.GetControlText(IDC_TXT_HIHI), utf8);
}

// While one control is disabled another is checked too, which catches a host that switches the
// whole window.
TYPED_TEST_P(DialogHostContract, EnablingIsPerControlAndStaysQuiet)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    host.EnableControl(IDC_CONDITION_TEXT, false);
    EXPECT_FALSE(host.IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_TRUE(host.IsControlEnabled(IDC_TXT_LO));
    host.EnableControl(IDC_CONDITION_TEXT, true);
    EXPECT_TRUE(host.IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_EQ(this->TakeCalls(), Calls{});
}

// --- what the user does -----------------------------------------------------

TYPED_TEST_P(DialogHostContract, ClickOnACheckBoxTogglesItAndTakesItOutOfTheThirdState)
{
    // Three clicks give one entry, as TakeCalls merges equal neighbours and SetCheck adds none.
    // The test thus shows that clicks are reported, not how many. In the last step a host with a
    // third state goes from 2 to 1, one without goes from 1 to 0.
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    this->User().Click(IDC_ADD_NODE);
    EXPECT_EQ(host.GetCheck(IDC_ADD_NODE), 1);
    this->User().Click(IDC_ADD_NODE);
    EXPECT_EQ(host.GetCheck(IDC_ADD_NODE), 0);
    // Where the third state shows as checked, the click clears the box.
    host.SetCheck(IDC_ADD_NODE, 2);
    this->User().Click(IDC_ADD_NODE);
    EXPECT_EQ(host.GetCheck(IDC_ADD_NODE), TypeParam::kThirdCheckState == 2 ? 1 : 0);
    EXPECT_EQ(this->TakeCalls(), Calls{Command(IDC_ADD_NODE, BN_CLICKED)});
}

TYPED_TEST_P(DialogHostContract, ClickOnARadioButtonChecksOnlyItInItsGroup)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    // The program's own SetCheck leaves the group alone, but a click clears the other button. Only
    // the clicked button is reported, not the one it cleared, and a second click leaves it
    // checked.
    host.SetCheck(IDC_SIGN_MODE_ACK, 1);
    this->User().Click(IDC_SIGN_MODE_DELETE);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_ACK), 0);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_DELETE), 1);
    this->User().Click(IDC_SIGN_MODE_DELETE);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_DELETE), 1);
    EXPECT_EQ(this->TakeCalls(), Calls{Command(IDC_SIGN_MODE_DELETE, BN_CLICKED)});
}

TYPED_TEST_P(DialogHostContract, ClickOnAPushButtonIsReported)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    this->User().Click(IDC_CHOOSE_QUEUE);
    // A push button has no check state and reads 0 even after a click.
    EXPECT_EQ(host.GetCheck(IDC_CHOOSE_QUEUE), 0);
    EXPECT_EQ(this->TakeCalls(), Calls{Command(IDC_CHOOSE_QUEUE, BN_CLICKED)});
}

// The logic must see "ok" or "cancel" and no BN_CLICKED command for these two ids. Each button
// gets a window of its own.
TYPED_TEST_P(DialogHostContract, OkAndCancelButtonsAreTheCommandsNotClicks)
{
    this->Open(IDD_QUEUE_DIALOG);
    this->User().Click(IDOK);
    EXPECT_EQ(this->TakeCalls(), Calls{"ok"});
    this->Open(IDD_QUEUE_DIALOG);
    this->User().Click(IDCANCEL);
    EXPECT_EQ(this->TakeCalls(), Calls{"cancel"});
}

TYPED_TEST_P(DialogHostContract, TypingIntoAnEditBoxIsReported)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    // Setting the text is itself reported for an edit box, so that call is taken away before the
    // typing. The same EN_CHANGE for several characters then counts once.
    host.SetControlText(IDC_TXT_GOING, "alt");
    this->TakeCalls();
    this->User().Type(IDC_TXT_GOING, "neu");
    EXPECT_EQ(host.GetControlText(IDC_TXT_GOING), "neu");
    EXPECT_EQ(this->TakeCalls(), Calls{Command(IDC_TXT_GOING, EN_CHANGE)});
}

TYPED_TEST_P(DialogHostContract, TypingIntoAComboFieldIsAnEditChange)
{
    IDialogHost &queue = this->Open(IDD_QUEUE_DIALOG);
    // Choosing by the program is silent, so the single entry expected comes from the typing. It
    // must be an edit change, with no selection change beside it.
    queue.SetCurSel(IDC_QUEUE_COMBO, 0);
    this->User().Type(IDC_QUEUE_COMBO, "Eigene");
    EXPECT_EQ(queue.GetControlText(IDC_QUEUE_COMBO), "Eigene");
    EXPECT_EQ(this->TakeCalls(), Calls{Command(IDC_QUEUE_COMBO, CBN_EDITCHANGE)});
}

TYPED_TEST_P(DialogHostContract, ChoosingAnItemIsASelectionChange)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    // The same choice made through SetCurSel is silent; made by the user it is reported. Nothing
    // is selected after Open, so item 1 is a real change.
    this->User().Select(IDC_CONDITION_TYPE, 1);
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), 1);
    EXPECT_EQ(host.GetControlText(IDC_CONDITION_TYPE), host.GetItemText(IDC_CONDITION_TYPE, 1));
    EXPECT_EQ(this->TakeCalls(), Calls{Command(IDC_CONDITION_TYPE, CBN_SELCHANGE)});

    IDialogHost &queue = this->Open(IDD_QUEUE_DIALOG);
    // The combo's field takes the item's text as well, yet no CBN_EDITCHANGE may appear.
    this->User().Select(IDC_QUEUE_COMBO, 1);
    EXPECT_EQ(queue.GetCurSel(IDC_QUEUE_COMBO), 1);
    EXPECT_EQ(queue.GetControlText(IDC_QUEUE_COMBO), "AlarmUserQueue2");
    EXPECT_EQ(this->TakeCalls(), Calls{Command(IDC_QUEUE_COMBO, CBN_SELCHANGE)});
}

// The status line is narrower than many of its texts: the whole text, bytes
// as they are, shows as the control's tool tip, and setting it is quiet.
TYPED_TEST_P(DialogHostContract, ToolTipKeepsTheWholeTextAndStaysQuiet)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    EXPECT_EQ(host.GetControlToolTip(IDC_STATUS), "");
    const std::string text = "Norvicaster nicht gefunden (0x80040154) Klasse nicht registriert"
                             " - 3 Alarme warten, keine weiteren werden gelesen \xC4\xD6\xDC";
    host.SetControlToolTip(IDC_STATUS, text);
    EXPECT_EQ(host.GetControlToolTip(IDC_STATUS), text);
    host.SetControlToolTip(IDC_STATUS, "iFIX 7.1");
    EXPECT_EQ(host.GetControlToolTip(IDC_STATUS), "iFIX 7.1");
    host.SetControlToolTip(IDC_STATUS, "");
    EXPECT_EQ(host.GetControlToolTip(IDC_STATUS), "");
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "");
    EXPECT_EQ(this->TakeCalls(), Calls{});
}

// --- the window and its timers ------------------------------------------------

TYPED_TEST_P(DialogHostContract, ShowHideMinimiseRestore)
{
    // While the window is minimised only IsIconic is checked, so hosts are not held to one answer
    // on visibility there. None of the changes may reach the logic.
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    host.ShowWindow(ShowCommand::Show);
    EXPECT_TRUE(host.IsWindowVisible());
    EXPECT_FALSE(host.IsIconic());
    host.ShowWindow(ShowCommand::Minimize);
    EXPECT_TRUE(host.IsIconic());
    host.ShowWindow(ShowCommand::Restore);
    EXPECT_FALSE(host.IsIconic());
    EXPECT_TRUE(host.IsWindowVisible());
    host.ShowWindow(ShowCommand::Hide);
    EXPECT_FALSE(host.IsWindowVisible());
    EXPECT_EQ(this->TakeCalls(), Calls{});
}

TYPED_TEST_P(DialogHostContract, TimerTicksUntilItIsKilled)
{
    IDialogHost &host = this->Open(IDD_QUORVEL_DIALOG);
    // SetTimer returns the id it was given. In 200 ms a period of 20 ms allows about ten ticks,
    // but only two are demanded, which leaves room for a slow machine.
    EXPECT_EQ(host.SetTimer(7, 20), 7);
    this->User().Wait(200);
    // Counted before TakeCalls, which would merge the ticks into one and clear them.
    EXPECT_GE(this->m_pLogic->CountOf("timer 7"), 2);
    EXPECT_EQ(this->TakeCalls(), Calls{"timer 7"});
    host.KillTimer(7);
    // Five periods pass without a tick. The earlier ticks were taken before the timer was killed,
    // so anything found here came afterwards.
    this->User().Wait(100);
    EXPECT_EQ(this->TakeCalls(), Calls{});
}

REGISTER_TYPED_TEST_SUITE_P(
    DialogHostContract, ControlsOpenEmptyUncheckedAndEnabled, ListsHoldTheTemplatesItems,
    CheckStatesSetByTheProgramStayQuiet, SelectionSetByTheProgramStaysQuietAndShowsTheItem,
    TextSetIntoAListChoosesTheItemOfThatText, TextSetIntoAComboFieldStaysQuiet,
    TextSetIntoAnEditBoxIsReportedOnlyWhenItChanges, TextsKeepTheirBytes,
    EnablingIsPerControlAndStaysQuiet, ClickOnACheckBoxTogglesItAndTakesItOutOfTheThirdState,
    ClickOnARadioButtonChecksOnlyItInItsGroup, ClickOnAPushButtonIsReported,
    OkAndCancelButtonsAreTheCommandsNotClicks, TypingIntoAnEditBoxIsReported,
    TypingIntoAComboFieldIsAnEditChange, ChoosingAnItemIsASelectionChange,
    ToolTipKeepsTheWholeTextAndStaysQuiet, ShowHideMinimiseRestore, TimerTicksUntilItIsKilled);

} // namespace dialog_host_contract
