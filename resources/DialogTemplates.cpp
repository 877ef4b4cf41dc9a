/*
 * Holds the program's two dialogs as plain data and hands them out by number. The first call of
 * FindDialogTemplate runs both Make functions and keeps the results; later calls only compare
 * numbers and return pointers to those same objects. No window is created here. The rows are
 * positional, so their values must follow the field order of CDialogItem, and moving a row also
 * moves its control in the Tab order.
 */
#include "resources/DialogTemplates.h"

#include "resources/ResourceIds.h"

namespace resources {

namespace {

using K = ControlKind;

// Shared by the edit boxes. Display-only fields add kReadOnly to it and so stay reachable with the
// Tab key.
constexpr unsigned kEdit = kBorder | kAutoHScroll | kTabStop;
// Check boxes need no border or scrolling, only a place in the Tab order.
constexpr unsigned kCheck = kTabStop;

// clang-format off
CDialogTemplate MakeMainDialog()
{
    // Each label stands directly before its field, because a label's mnemonic moves the focus to
    // the control that follows it. The condition list is not kSorted, so its texts keep this order
    // and index 0 is the unconditional entry. Its height of 191 covers the dropped list and may
    // reach below the dialog: 128 + 191 = 319 against a height of 225. The condition text starts
    // where the list ends, at 16 + 192 = 208. kGroup on the first radio button opens the group
    // that the second one, with style 0, belongs to.
    return {
        IDD_QUORVEL_DIALOG,
        "Quorvel",
        492,
        225,
        "MS Shell Dlg",
        8,
        kTitleBar | kSystemMenu | kMinimizeBox | kModalFrame | kAppWindow,
        {
            {K::GroupBox, kStaticId, "Anbindung", 0, 8, 4, 272, 52, {}},
            {K::Label, kStaticId, "Alarm &Queue:", 0, 16, 20, 45, 8, {}},
            {K::EditBox, IDC_QUEUE_NAME, "", kEdit | kReadOnly, 64, 18, 192, 14, {}},
            {K::PushButton, IDC_CHOOSE_QUEUE, "...", kTabStop, 260, 18, 13, 14, {}},
            {K::Label, kStaticId, "Status:", 0, 16, 39, 24, 8, {}},
            {K::EditBox, IDC_STATUS, "", kEdit | kReadOnly, 64, 36, 208, 14, {}},
            {K::GroupBox, kStaticId, "Meldungsweiterleitung", 0, 8, 60, 272, 52, {}},
            {K::CheckBox, IDC_TRANSFER_AREAS_A_TO_P, "&Alarmbereiche A - P weiterleiten (FIX32)", kCheck,
             16, 72, 252, 10, {}},
            {K::CheckBox, IDC_TRANSFER_GOING, "Weitergabe von &Gehend Meldungen", kCheck, 16, 84, 252, 10, {}},
            {K::CheckBox, IDC_USE_PRIORITY, "&Meldungsprioritäten verwenden", kCheck, 16, 96, 252, 10, {}},
            {K::CheckBox, IDC_ADD_NODE, "&Node", kCheck, 332, 20, 144, 10, {}},
            {K::CheckBox, IDC_ADD_TAG, "&Tag", kCheck, 332, 32, 144, 10, {}},
            {K::CheckBox, IDC_ADD_USER_TEXT1, "User Text &1 (nur mit ALARMUSERQ.EXE)", kCheck, 332, 44, 144, 10,
             {}},
            {K::CheckBox, IDC_ADD_USER_TEXT2, "User Text &2 (nur mit ALARMUSERQ.EXE)", kCheck, 332, 56, 144, 10,
             {}},
            {K::Label, kStaticId, "&Kommend:", 0, 292, 74, 34, 8, {}},
            {K::EditBox, IDC_TXT_COMMING, "", kEdit, 332, 72, 144, 14, {}},
            {K::Label, kStaticId, "&Gehend:", 0, 292, 90, 28, 8, {}},
            {K::EditBox, IDC_TXT_GOING, "", kEdit, 332, 88, 144, 14, {}},
            {K::GroupBox, kStaticId, "Bedingte Weiterleitung", 0, 8, 116, 272, 32, {}},
            {K::DropDownList, IDC_CONDITION_TYPE, "", kTabStop | kVScroll, 16, 128, 192, 191,
             {"Meldungen immer weiterleiten",
              "Meldungen nur weiterleiten wenn    User Text 1 =",
              "Meldungen nur weiterleiten wenn    User Text 2 =",
              "Meldungen nur weiterleiten wenn    User Text 1 <>",
              "Meldungen nur weiterleiten wenn    User Text 2 <>"}},
            {K::EditBox, IDC_CONDITION_TEXT, "", kEdit, 208, 128, 60, 13, {}},
            {K::GroupBox, kStaticId, "Quittierung", 0, 8, 152, 272, 64, {}},
            {K::CheckBox, IDC_SIGN_FIX_TO_NORV, "Quittierung von &FIX an Norvicaster übergeben", kCheck, 16, 165,
             256, 10, {}},
            {K::CheckBox, IDC_SIGN_NORV_TO_FIX, "Quittierung von &Norvicaster an FIX zurückmelden", kCheck, 16,
             200, 256, 10, {}},
            {K::GroupBox, kStaticId, "Optionen", 0, 284, 188, 200, 28, {}},
            {K::CheckBox, IDC_DIAGNOSE, "&Diagnose", kCheck, 292, 201, 132, 10, {}},
            {K::RadioButton, IDC_SIGN_MODE_ACK, "als &Quittung", kGroup, 32, 176, 240, 10, {}},
            {K::RadioButton, IDC_SIGN_MODE_DELETE, "&Meldung löschen", 0, 32, 187, 240, 10, {}},
            {K::Label, kStaticId, "&LoLo:", 0, 292, 111, 18, 8, {}},
            {K::EditBox, IDC_TXT_LOLO, "", kEdit, 332, 108, 144, 14, {}},
            {K::Label, kStaticId, "L&o:", 0, 292, 127, 11, 8, {}},
            {K::EditBox, IDC_TXT_LO, "", kEdit, 332, 124, 144, 14, {}},
            {K::Label, kStaticId, "&Hi:", 0, 292, 143, 10, 8, {}},
            {K::EditBox, IDC_TXT_HI, "", kEdit, 332, 140, 144, 14, {}},
            {K::Label, kStaticId, "H&iHi:", 0, 292, 159, 16, 8, {}},
            {K::EditBox, IDC_TXT_HIHI, "", kEdit, 332, 156, 144, 14, {}},
            {K::GroupBox, kStaticId, "Text voranstellen", 0, 284, 8, 200, 176, {}},
        },
        {
            {0, 0},
            {IDM_ABOUTBOX, IDS_ABOUTBOX},
            {IDM_DLL_VERSIONS, IDS_DLL_VERSIONS},
            {0, 0},
            {IDM_QUIT, IDS_QUIT},
        },
    };
}

// Control numbers are unique only within one template: IDC_QUEUE_COMBO here and IDC_QUEUE_NAME in
// the main dialog are both 1001, so a number must be looked up in its own dialog.
CDialogTemplate MakeQueueDialog()
{
    // The combo box accepts typed names besides the two listed ones, and kAutoHScroll lets a name
    // grow longer than the field. With kSorted the list orders itself, whatever the order of the
    // items here. The empty last list leaves the system menu without additions.
    return {
        IDD_QUEUE_DIALOG,
        "Alarm Queue einstellen",
        252,
        92,
        "MS Shell Dlg",
        8,
        kTitleBar | kSystemMenu | kModalFrame,
        {
            {K::DefaultPushButton, IDOK, "OK", kTabStop, 196, 8, 50, 14, {}},
            {K::PushButton, IDCANCEL, "Abbrechen", kTabStop, 196, 25, 50, 14, {}},
            {K::Label, kStaticId, "Alarm &Queue:", 0, 8, 8, 45, 8, {}},
            {K::DropDownCombo, IDC_QUEUE_COMBO, "", kTabStop | kVScroll | kSorted | kAutoHScroll, 8, 20, 180,
             168, {"AlarmUserQueue1", "AlarmUserQueue2"}},
            {K::Label, kStaticId,
             "Verwenden Sie \"AlarmUserQueue1\" in Zusammenhang mit WUSERQ1.EXE und \"AlarmUserQueue2\" mit "
             "WUSERQ2.EXE.\n\nBeim Einsatz einer Kopie von ALARMUSERQ.EXE hängt die Bezeichnung vom "
             "Kommandozeilenparameter /n ab.",
             kNoPrefix, 8, 44, 236, 40, {}},
        },
        {},
    };
}
// clang-format on

} // namespace

// The returned pointer refers to a static object: the caller must not free it, and repeated calls
// with one number give the same address.
const CDialogTemplate *FindDialogTemplate(int id)
{
    // Built on first use, so no other static object can see them half made.
    static const CDialogTemplate kMain = MakeMainDialog();
    // Built together with the main template on the first call, whichever number is asked for.
    static const CDialogTemplate kQueue = MakeQueueDialog();
    // Compares with the number stored in the template itself, so 102 is written only in
    // MakeMainDialog's data.
    if (id == kMain.id)
        return &kMain;
    // A further dialog needs its own static above and its own comparison here.
    if (id == kQueue.id)
        return &kQueue;
    // Reached for numbers of other resources too, such as the icon's 128.
    return nullptr;
}

} // namespace resources
