// The forwarding settings: loading, showing, and writing each change at once.
#include "tests/app/DialogFixture.h"
#include "tests/support/NamedRows.h"

#include "platform/FileLock.h"
#include "platform/PrivateProfile.h"
#include "settings/ProfileWriter.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

using ::testing::IsEmpty;

namespace {

using named_rows::PrintTo;

using Entries = std::map<std::string, std::string>;

// What a change of the settings group writes: the keys the window changed,
// nothing else of the group.
Entries Group(const Entries &changed)
{
    // Returns its argument as it stands, so a row wrapped in it expects the same entries as a bare
    // one; the call only marks rows whose key is written as part of the group.
    return changed;
}

using SettingsTest = DialogTest;

// No profile is written before Open, so each value checked here is a built-in default, first in
// the member and then in the control that shows it.
TEST_F(SettingsTest, DefaultsWithoutAProfile)
{
    CQuorvelDlg &d = Open();

    EXPECT_EQ(d.m_strProfilePath, ProfilePath());
    EXPECT_EQ(d.QueueName, "AlarmUserQueue1");
    EXPECT_EQ(d.UseMessagePriority, 1);
    EXPECT_EQ(d.SignFixToNorv, 1);
    EXPECT_EQ(d.SignNorvToFix, 1);
    // The remaining numbers share the default 0; a failure inside this loop prints the value but
    // not which member held it.
    for (int value : {d.TransferAreasAtoP, d.TransferGoingMessages, d.AddNode, d.AddTag,
                      d.AddUserText1, d.AddUserText2, d.ConditionType, d.SignFixToNorvMode})
        EXPECT_EQ(value, 0);
    for (const std::string *text : {&d.TxtComming, &d.TxtGoing, &d.TxtLoLo, &d.TxtLo, &d.TxtHi,
                                    &d.TxtHiHi, &d.ConditionText})
        EXPECT_EQ(*text, "");
    EXPECT_FALSE(d.m_bDiagnose);

    EXPECT_EQ(host.GetControlText(IDC_QUEUE_NAME), "AlarmUserQueue1");
    EXPECT_EQ(host.GetCheck(IDC_USE_PRIORITY), 1);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_FIX_TO_NORV), 1);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_NORV_TO_FIX), 1);
    EXPECT_EQ(host.GetCheck(IDC_ADD_NODE), 0);
    EXPECT_EQ(host.GetCheck(IDC_DIAGNOSE), 0);
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), 0);
    // Mode 0 is shown by two buttons: 0 checks the ACK button, 1 checks the DELETE button.
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_ACK), 1);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_DELETE), 0);
    // Condition type 0 locks the condition text, while SignFixToNorv at 1 leaves both mode buttons
    // usable.
    EXPECT_FALSE(host.IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_TRUE(host.IsControlEnabled(IDC_SIGN_MODE_ACK));
    EXPECT_TRUE(host.IsControlEnabled(IDC_SIGN_MODE_DELETE));
    // Opening fills the controls from the defaults but must not create a profile out of them.
    EXPECT_FALSE(ProfileExists());
}

// Every key set away from its default.
constexpr char kFullProfile[] =
    "[FIX]\r\nQueueName=MYQUEUE\r\n"
    "[Messages]\r\nTransferAreasAtoP=1\r\nTransferGoingMessages=1\r\n"
    "UseMessagePriority=0\r\nAddNode=1\r\nAddTag=1\r\nAddUserText1=1\r\n"
    "AddUserText2=1\r\nTxtComming=KOMMT\r\nTxtGoing=GEHT\r\nTxtLoLo=LL\r\n"
    "TxtLo=L\r\nTxtHi=\" HI \"\r\nTxtHiHi=HH\r\nConditionType=3\r\n"
    "ConditionText=X\r\n"
    "[Signing]\r\nSignFixToNorv=0\r\nSignFixToNorvMode=1\r\nSignNorvToFix=0\r\n";

using Member = std::variant<int CQuorvelDlg::*, std::string CQuorvelDlg::*>;
// Tells ShownValue which getter of the host reads the control back.
enum class Shown { Text, Check, Selection };

// One row for each key of kFullProfile: the member that must hold the value, and the control that
// must show it. Both expectations are strings, so numbers and texts fit into one table.
struct LoadCase
{
    const char *name;
    // A pointer to the member and not a value, because the dialog does not exist yet when the
    // table is built.
    Member member;
    std::string value;  // numbers in decimal
    Shown shown;
    int control;
    std::string shownValue;
};

// Reads the member that a table row names from the given dialog and gives numbers back as decimal
// text, to compare with LoadCase::value.
std::string MemberValue(const CQuorvelDlg &d, const Member &member)
{
    // get_if gives a pointer to the stored member pointer, or null when the row holds a string
    // member. The second star below takes the member pointer out, and the operator .* then applies
    // it to the dialog.
    if (const auto *number = std::get_if<int CQuorvelDlg::*>(&member))
        return std::to_string(d.**number);
    // The variant has two alternatives, so a row that is not a number is a string here and
    // std::get does not throw.
    return d.*std::get<std::string CQuorvelDlg::*>(member);
}

std::string ShownValue(const FakeDialogHost &host, Shown shown, int control)
{
    switch (shown) {
    case Shown::Text: return host.GetControlText(control);
    case Shown::Check: return std::to_string(host.GetCheck(control));
    case Shown::Selection: return std::to_string(host.GetCurSel(control));
    }
    // Each enumerator returns inside the switch; this line only gives the function a result on the
    // path after it.
    return {};
}

// The parameter comes in through WithParamInterface and not TestWithParam, which would bring in a
// second ::testing::Test base beside the fixture's own.
class LoadTest : public DialogTest, public ::testing::WithParamInterface<LoadCase> {};

// Each row loads the whole profile but checks one key, so a failure names the key at fault. The
// profile differs from the default in each key, so a key that is not read cannot pass by chance.
TEST_P(LoadTest, EveryKeyIsLoadedAndShown)
{
    const LoadCase &c = GetParam();
    // The profile has to be in place before Open, which is when the settings are read.
    WriteProfile(kFullProfile);
    CQuorvelDlg &d = Open();

    EXPECT_EQ(MemberValue(d, c.member), c.value);
    EXPECT_EQ(ShownValue(host, c.shown, c.control), c.shownValue);
}

// clang-format off
const LoadCase kLoadCases[] = {
    {"QueueName", &CQuorvelDlg::QueueName, "MYQUEUE", Shown::Text, IDC_QUEUE_NAME, "MYQUEUE"},
    {"TransferAreasAtoP", &CQuorvelDlg::TransferAreasAtoP, "1", Shown::Check, IDC_TRANSFER_AREAS_A_TO_P, "1"},
    {"TransferGoingMessages", &CQuorvelDlg::TransferGoingMessages, "1", Shown::Check, IDC_TRANSFER_GOING, "1"},
    {"UseMessagePriority", &CQuorvelDlg::UseMessagePriority, "0", Shown::Check, IDC_USE_PRIORITY, "0"},
    {"AddNode", &CQuorvelDlg::AddNode, "1", Shown::Check, IDC_ADD_NODE, "1"},
    {"AddTag", &CQuorvelDlg::AddTag, "1", Shown::Check, IDC_ADD_TAG, "1"},
    {"AddUserText1", &CQuorvelDlg::AddUserText1, "1", Shown::Check, IDC_ADD_USER_TEXT1, "1"},
    {"AddUserText2", &CQuorvelDlg::AddUserText2, "1", Shown::Check, IDC_ADD_USER_TEXT2, "1"},
    {"TxtComming", &CQuorvelDlg::TxtComming, "KOMMT", Shown::Text, IDC_TXT_COMMING, "KOMMT"},
    {"TxtGoing", &CQuorvelDlg::TxtGoing, "GEHT", Shown::Text, IDC_TXT_GOING, "GEHT"},
    {"TxtLoLo", &CQuorvelDlg::TxtLoLo, "LL", Shown::Text, IDC_TXT_LOLO, "LL"},
    {"TxtLo", &CQuorvelDlg::TxtLo, "L", Shown::Text, IDC_TXT_LO, "L"},
    {"TxtHiQuotedKeepsItsBlanks", &CQuorvelDlg::TxtHi, " HI ", Shown::Text, IDC_TXT_HI, " HI "},
    {"TxtHiHi", &CQuorvelDlg::TxtHiHi, "HH", Shown::Text, IDC_TXT_HIHI, "HH"},
    {"ConditionType", &CQuorvelDlg::ConditionType, "3", Shown::Selection, IDC_CONDITION_TYPE, "3"},
    {"ConditionText", &CQuorvelDlg::ConditionText, "X", Shown::Text, IDC_CONDITION_TEXT, "X"},
    {"SignFixToNorv", &CQuorvelDlg::SignFixToNorv, "0", Shown::Check, IDC_SIGN_FIX_TO_NORV, "0"},
    {"SignFixToNorvMode", &CQuorvelDlg::SignFixToNorvMode, "1", Shown::Check, IDC_SIGN_MODE_DELETE, "1"},
    {"SignNorvToFix", &CQuorvelDlg::SignNorvToFix, "0", Shown::Check, IDC_SIGN_NORV_TO_FIX, "0"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, LoadTest, ::testing::ValuesIn(kLoadCases), named_rows::RowName());

// Checks what depends on two keys at once. SignFixToNorvMode=1 still checks the DELETE button
// although SignFixToNorv=0 locks both buttons, and ConditionType=3 unlocks the condition text.
TEST_F(SettingsTest, LoadedSettingsSetTheModeButtonsAndWhatIsEnabled)
{
    WriteProfile(kFullProfile);
    Open();

    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_ACK), 0);
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_DELETE), 1);
    EXPECT_TRUE(host.IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_FALSE(host.IsControlEnabled(IDC_SIGN_MODE_ACK));
    EXPECT_FALSE(host.IsControlEnabled(IDC_SIGN_MODE_DELETE));
}

// Filling a control notifies the dialog just as typing does. If set-up let that through to the
// handlers, the blanks in \" K \" would be trimmed and the file rewritten, so the test compares
// the file byte for byte.
TEST_F(SettingsTest, SettingUpWritesNothingThoughTheControlsNotify)
{
    const std::string content = "[Messages]\r\nAddNode=1\r\nTxtComming=\" K \"\r\n";
    WriteProfile(content);

    Open();

    // Binary mode keeps the \\r\\n pairs as they are in the file; text mode on Windows would turn
    // them into \\n and the comparison would fail.
    std::ifstream file(ProfilePath(), std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(stored.str(), content);
    // Trimming belongs to typing, not to loading: a quoted text keeps its blanks in the member.
    EXPECT_EQ(dlg->TxtComming, " K ");
}

// A check box knows the states 0, 1 and 2. So 7 and -1 end as 0 in the member, while 2 is kept and
// shown as it is.
TEST_F(SettingsTest, CheckBoxShowsValuesOutsideZeroToTwoUncheckedAndResetsThem)
{
    WriteProfile("[Messages]\r\nAddNode=7\r\nAddTag=2\r\nAddUserText1=-1\r\n");
    CQuorvelDlg &d = Open();

    EXPECT_EQ(d.AddNode, 0);
    EXPECT_EQ(host.GetCheck(IDC_ADD_NODE), 0);
    EXPECT_EQ(d.AddTag, 2);
    EXPECT_EQ(host.GetCheck(IDC_ADD_TAG), 2);
    EXPECT_EQ(d.AddUserText1, 0);
    EXPECT_EQ(ProfileEntries().at("Messages/AddNode"), "7");  // nothing written back
}

// Type 9 has no entry in the list and mode 5 has no button, so neither control can show its value.
// The next change then stores what the controls give back.
TEST_F(SettingsTest, ValuesOutsideTheirControlsShowNoSelectionAndAreStoredAsMinusOne)
{
    WriteProfile("[Messages]\r\nConditionType=9\r\n[Signing]\r\nSignFixToNorvMode=5\r\n");
    Open();

    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), -1);
    // The sum is 0 when neither of the two buttons is checked.
    EXPECT_EQ(host.GetCheck(IDC_SIGN_MODE_ACK) + host.GetCheck(IDC_SIGN_MODE_DELETE), 0);
    // The text is locked for type 0 alone: a type without an entry, such as 9, leaves it enabled,
    // and so does the -1 that replaces it below.
    EXPECT_TRUE(host.IsControlEnabled(IDC_CONDITION_TEXT));

    // This box has nothing to do with the two odd values, yet the click writes them too: -1 from
    // the controls differs from the 9 and the 5 in the file, so both count as changed.
    host.Click(IDC_ADD_NODE);

    EXPECT_EQ(ProfileEntries().at("Messages/ConditionType"), "-1");
    EXPECT_EQ(ProfileEntries().at("Signing/SignFixToNorvMode"), "-1");
    EXPECT_TRUE(host.IsControlEnabled(IDC_CONDITION_TEXT));
}

// The three ways a user changes a control; each needs its own call of the fake host.
enum class Action { Click, Type, Select };

// One user action on a window with default settings, and the complete content the profile must
// have afterwards.
struct HandlerCase
{
    const char *name;
    Action action;
    int control;
    std::string text;  // typed, or ignored
    int index;         // selected, or ignored
    // Section/key to the raw text in the file, quotes included; empty when the action must store
    // nothing.
    Entries written;
};

class HandlerTest : public DialogTest, public ::testing::WithParamInterface<HandlerCase> {};

// Whole maps are compared, so a key too many fails as well as a missing one. Choosing the ACK
// button stores nothing because mode 0 is already the default, and the diagnose box stores nothing
// because it is no stored setting.
TEST_P(HandlerTest, WritesExactlyItsKeys)
{
    const HandlerCase &c = GetParam();
    Open();

    switch (c.action) {
    case Action::Click: host.Click(c.control); break;
    case Action::Type: host.Type(c.control, c.text); break;
    case Action::Select: host.Select(c.control, c.index); break;
    }

    // Blanks at the edge of a text are stored in quotes: \" X\" keeps them in the file. The coming
    // and going texts are trimmed first, so \" Word \" arrives as Word without quotes, while the
    // limit texts such as TxtLoLo are stored as typed.
    EXPECT_EQ(ProfileEntries(), c.written);
}

// clang-format off
const HandlerCase kHandlerCases[] = {
    {"CheckNode", Action::Click, IDC_ADD_NODE, "", 0, Group({{"Messages/AddNode", "1"}})},
    {"CheckTag", Action::Click, IDC_ADD_TAG, "", 0, Group({{"Messages/AddTag", "1"}})},
    {"CheckUserText1", Action::Click, IDC_ADD_USER_TEXT1, "", 0, Group({{"Messages/AddUserText1", "1"}})},
    {"CheckUserText2", Action::Click, IDC_ADD_USER_TEXT2, "", 0, Group({{"Messages/AddUserText2", "1"}})},
    {"CheckAreasAtoP", Action::Click, IDC_TRANSFER_AREAS_A_TO_P, "", 0,
     Group({{"Messages/TransferAreasAtoP", "1"}})},
    {"CheckGoing", Action::Click, IDC_TRANSFER_GOING, "", 0,
     Group({{"Messages/TransferGoingMessages", "1"}})},
    {"UncheckPriority", Action::Click, IDC_USE_PRIORITY, "", 0,
     Group({{"Messages/UseMessagePriority", "0"}})},
    {"UncheckSignFixToNorv", Action::Click, IDC_SIGN_FIX_TO_NORV, "", 0,
     Group({{"Signing/SignFixToNorv", "0"}})},
    {"UncheckSignNorvToFix", Action::Click, IDC_SIGN_NORV_TO_FIX, "", 0,
     Group({{"Signing/SignNorvToFix", "0"}})},
    {"ChooseDeletion", Action::Click, IDC_SIGN_MODE_DELETE, "", 0,
     Group({{"Signing/SignFixToNorvMode", "1"}})},
    {"ChooseAcknowledgement", Action::Click, IDC_SIGN_MODE_ACK, "", 0, Group({})},
    {"SelectCondition", Action::Select, IDC_CONDITION_TYPE, "", 2,
     Group({{"Messages/ConditionType", "2"}})},
    {"TypeConditionText", Action::Type, IDC_CONDITION_TEXT, " X", 0,
     Group({{"Messages/ConditionText", "\" X\""}})},
    {"TypeComingTextTrimmed", Action::Type, IDC_TXT_COMMING, " Word ", 0,
     {{"Messages/TxtComming", "Word"}}},
    {"TypeGoingTextTrimmed", Action::Type, IDC_TXT_GOING, "Geht\t", 0, {{"Messages/TxtGoing", "Geht"}}},
    {"TypeLoLoTextAsTyped", Action::Type, IDC_TXT_LOLO, "Word ", 0, {{"Messages/TxtLoLo", "\"Word \""}}},
    {"TypeLoTextAsTyped", Action::Type, IDC_TXT_LO, " L", 0, {{"Messages/TxtLo", "\" L\""}}},
    {"TypeHiTextAsTyped", Action::Type, IDC_TXT_HI, "H", 0, {{"Messages/TxtHi", "H"}}},
    {"TypeHiHiTextAsTyped", Action::Type, IDC_TXT_HIHI, "HH", 0, {{"Messages/TxtHiHi", "HH"}}},
    {"CheckDiagnose", Action::Click, IDC_DIAGNOSE, "", 0, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Handlers, HandlerTest, ::testing::ValuesIn(kHandlerCases), named_rows::RowName());

// Another copy of the program holds the profile's lock: the window does not
// wait for it; the change is written, under the lock, once it is free.
TEST_F(SettingsTest, HeldLockDoesNotHoldUpTheWindowAndTheChangeFollows)
{
    Open();
    {
        // Lives until the end of the inner block, so both changes are made while the lock is taken
        // and Drain runs after it is free.
        const platform::FileLock held(ProfilePath());
        // Without the lock in hand the rest would prove nothing, so the test stops here.
        ASSERT_TRUE(held.IsHeld());
        host.Click(IDC_ADD_NODE);
        host.Type(IDC_TXT_HI, "H");
        // Back at once, nothing written yet: a wait for the lock would have
        // ended in a write without it.
        EXPECT_FALSE(ProfileExists());
    }
    // The changes are still pending when the block ends; Drain returns once those for this path
    // are in the file, so the entries can be read without a race.
    CProfileWriter::Instance().Drain(ProfilePath());
    // Both changes made during the wait must arrive, not just the latest.
    EXPECT_EQ(ProfileEntries(), Group({{"Messages/AddNode", "1"}, {"Messages/TxtHi", "H"}}));
    // A write that was merely put off must not be reported as a failed one.
    EXPECT_NE(host.GetControlText(IDC_STATUS), "Einstellungen nicht gespeichert: " + ProfilePath());
}

// A profile that cannot be written (here a directory stands in its place)
// loses the change: the status line and the trace say so, for a change of
// the group and for a text written alone.
TEST_F(SettingsTest, ChangeThatCannotBeStoredIsReported)
{
    Open();
    // Made after Open, so that loading still finds no profile and it is the writing that fails.
    std::filesystem::create_directory(ProfilePath());

    host.Click(IDC_ADD_NODE);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "Einstellungen nicht gespeichert: " + ProfilePath());
    EXPECT_THAT(trace.Printed(),
                ::testing::Contains("PROFILE: settings not stored in " + ProfilePath() + "\n"));

    // Empties trace and status line, or the reports of the first change would satisfy the checks
    // of the second.
    trace.events.clear();
    host.SetControlText(IDC_STATUS, "");
    // The second way of writing: this text is stored on its own and not with the group, and must
    // report its failure the same way.
    host.Type(IDC_TXT_COMMING, "Kommt");
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "Einstellungen nicht gespeichert: " + ProfilePath());
    EXPECT_THAT(trace.Printed(),
                ::testing::Contains("PROFILE: settings not stored in " + ProfilePath() + "\n"));
}

// The control keeps exactly what was typed, blanks included; only the copy in the member, which
// the program works with, is trimmed.
TEST_F(SettingsTest, ComingTextIsTrimmedInTheMemberOnly)
{
    Open();

    host.Type(IDC_TXT_COMMING, " Word ");

    EXPECT_EQ(dlg->TxtComming, "Word");
    EXPECT_EQ(host.GetControlText(IDC_TXT_COMMING), " Word ");
}

TEST_F(SettingsTest, ConditionTextIsEnabledOnlyForAConditionAndStaysStored)
{
    Open();

    host.Select(IDC_CONDITION_TYPE, 2);
    EXPECT_TRUE(host.IsControlEnabled(IDC_CONDITION_TEXT));
    host.Type(IDC_CONDITION_TEXT, "X");
    // Going back to type 0 locks the text but must not erase it. The 0 is stored although it is
    // the default, because it differs from the 2 written before.
    host.Select(IDC_CONDITION_TYPE, 0);

    EXPECT_FALSE(host.IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_EQ(ProfileEntries().at("Messages/ConditionText"), "X");
    EXPECT_EQ(ProfileEntries().at("Messages/ConditionType"), "0");
}

// The mode is chosen first, so the profile already holds 1 when the box is unchecked; locking the
// buttons must change neither the stored mode nor the member.
TEST_F(SettingsTest, UncheckingSignFixToNorvDisablesTheModeButKeepsIt)
{
    Open();
    host.Click(IDC_SIGN_MODE_DELETE);

    host.Click(IDC_SIGN_FIX_TO_NORV);

    EXPECT_FALSE(host.IsControlEnabled(IDC_SIGN_MODE_ACK));
    EXPECT_FALSE(host.IsControlEnabled(IDC_SIGN_MODE_DELETE));
    EXPECT_EQ(ProfileEntries().at("Signing/SignFixToNorvMode"), "1");
    EXPECT_EQ(dlg->SignFixToNorvMode, 1);

    // A second click checks the box again and gives the buttons back.
    host.Click(IDC_SIGN_FIX_TO_NORV);
    EXPECT_TRUE(host.IsControlEnabled(IDC_SIGN_MODE_ACK));
}

// The flag lasts as long as the window: even after two changes there is no profile.
TEST_F(SettingsTest, DiagnoseFollowsItsBoxAndIsNotStored)
{
    Open();

    host.Click(IDC_DIAGNOSE);
    EXPECT_TRUE(dlg->m_bDiagnose);
    host.Click(IDC_DIAGNOSE);
    EXPECT_FALSE(dlg->m_bDiagnose);
    EXPECT_FALSE(ProfileExists());
}

TEST_F(SettingsTest, DebugStartsWithDiagnoseChecked)
{
    // The second argument starts the dialog in debug mode; the flag and its box must then agree
    // from the beginning.
    Open(0, true);

    EXPECT_TRUE(dlg->m_bDiagnose);
    EXPECT_EQ(host.GetCheck(IDC_DIAGNOSE), 1);
}

// Settings count from the next alarm on, without opening the window again. The typed \"KOMMT \"
// loses its blank, AddNode puts SCADA1 in front of the alarm text, and the message becomes \"KOMMT
// SCADA1 Alarm T1\".
TEST_F(SettingsTest, ChangedSettingsSteerTheNextAlarm)
{
    Open();
    host.Advance(100);
    host.Click(IDC_ADD_NODE);
    host.Type(IDC_TXT_COMMING, "KOMMT ");
    // Added after both changes, so the alarm is new under the changed settings.
    node.AddItem({Alarm("T1")});

    host.Advance(1000);

    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(servers.Commands().size(), 1u);
    EXPECT_EQ(servers.Commands()[0],
              "[send2(\"Team1\",\"KOMMT SCADA1 Alarm T1\",\"\",3,\"Quorvel\",\"SCADA1|T1\",)]");
}

// The program has no extension but its directory has a dot. Cutting the path at its last dot would
// turn q.d/quorvel into q.cfg, outside the directory; the extension has to be looked for in the
// file name alone.
TEST_F(SettingsTest, ProfileOfADotDirectoryStaysBesideTheProgram)
{
    // The program's path as the system spells it.
#ifdef _WIN32
    const std::string separator = "\\";
#else
    const std::string separator = "/";
#endif
    const std::string dotted = dir.Path() + separator + "q.d";
    std::filesystem::create_directory(dotted);
    // Built by hand because the test needs its own program path; the fixture's dlg owns the dialog
    // and so keeps it alive while the host uses it.
    dlg = std::make_unique<CQuorvelDlg>(CQuorvelServices{node, trace, servers},
                                        CQuorvelStart{.programPath = dotted + separator + "quorvel",
                                                      .stateDirectory = StateDirectory()});
    host.Open(*dlg);

    EXPECT_EQ(dlg->m_strProfilePath, dotted + separator + "quorvel.cfg");
}

} // namespace
