// The two dialog templates against the window tables written out here, from
// the design of the windows (numbers, texts, styles, positions and sizes in
// dialog units, template order = tab order), so that a typo in the template
// data shows. The layout test checks that the Qt window follows the
// template.
#include "resources/DialogTemplates.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using resources::ControlKind;
using K = resources::ControlKind;

constexpr unsigned kTab = resources::kTabStop;
// The style shared by the edit boxes; the read-only ones add resources::kReadOnly to it in their
// rows.
constexpr unsigned kEditStyle = resources::kBorder | resources::kAutoHScroll | resources::kTabStop;

struct ExpectedItem
{
    ControlKind kind;
    // -1 marks items that no code looks up by number, here the labels and group boxes. Several
    // items share it, so items are compared by position and not by id.
    int id;
    // UTF-8 bytes, with & before the shortcut letter. Where a letter from a to f follows an escape
    // the literal is split, as in "\xC3\xBC" "bergeben": without the split the b would be read as
    // another hex digit of the escape.
    std::string text;
    // The full set of flags and not a minimum, because the test compares for equality. An
    // unexpected extra flag fails as well as a missing one.
    unsigned style;
    // Position first, then width and height, in dialog units. For the drop-down lists the height
    // includes the opened list, which is why it is 191 or 168 where an edit box has 13 or 14.
    int x, y, cx, cy;
    // The entries a list starts with, in order; empty for the other kinds of control. The runs of
    // spaces inside the texts count in the comparison.
    std::vector<std::string> items;
};

struct ExpectedDialog
{
    const char *name;
    int id;
    std::string title;
    int cx, cy;
    unsigned style;
    // The order matters: moving a control in the template fails the test even if its own data stay
    // the same.
    std::vector<ExpectedItem> items;
    // command, string number; 0, 0 is a separator
    std::vector<std::pair<unsigned, unsigned>> systemMenu;
};

// Prints the short name instead of the whole nested table when a row fails. It must stay in the
// namespace of ExpectedDialog to be found by GoogleTest.
void PrintTo(const ExpectedDialog &dialog, std::ostream *out)
{
    *out << dialog.name;
}

// clang-format off
const ExpectedDialog kDialogs[] = {
    {"Main",
     102,
     "Quorvel",
     492,
     225,
     resources::kTitleBar | resources::kSystemMenu | resources::kMinimizeBox
         | resources::kModalFrame | resources::kAppWindow,
     {
         {K::GroupBox, -1, "Anbindung", 0, 8, 4, 272, 52, {}},
         {K::Label, -1, "Alarm &Queue:", 0, 16, 20, 45, 8, {}},
         {K::EditBox, 1001, "", kEditStyle | resources::kReadOnly, 64, 18, 192, 14, {}},
         {K::PushButton, 1003, "...", kTab, 260, 18, 13, 14, {}},
         {K::Label, -1, "Status:", 0, 16, 39, 24, 8, {}},
         {K::EditBox, 1002, "", kEditStyle | resources::kReadOnly, 64, 36, 208, 14, {}},
         {K::GroupBox, -1, "Meldungsweiterleitung", 0, 8, 60, 272, 52, {}},
         {K::CheckBox,
          1004,
          "&Alarmbereiche A - P weiterleiten (FIX32)",
          kTab,
          16,
          72,
          252,
          10,
          {}},
         {K::CheckBox, 1006, "Weitergabe von &Gehend Meldungen", kTab, 16, 84, 252, 10, {}},
         {K::CheckBox, 1008, "&Meldungspriorit\xC3\xA4ten verwenden", kTab, 16, 96, 252, 10, {}},
         {K::CheckBox, 1011, "&Node", kTab, 332, 20, 144, 10, {}},
         {K::CheckBox, 1012, "&Tag", kTab, 332, 32, 144, 10, {}},
         {K::CheckBox, 1013, "User Text &1 (nur mit ALARMUSERQ.EXE)", kTab, 332, 44, 144, 10, {}},
         {K::CheckBox, 1014, "User Text &2 (nur mit ALARMUSERQ.EXE)", kTab, 332, 56, 144, 10, {}},
         {K::Label, -1, "&Kommend:", 0, 292, 74, 34, 8, {}},
         {K::EditBox, 1009, "", kEditStyle, 332, 72, 144, 14, {}},
         {K::Label, -1, "&Gehend:", 0, 292, 90, 28, 8, {}},
         {K::EditBox, 1010, "", kEditStyle, 332, 88, 144, 14, {}},
         {K::GroupBox, -1, "Bedingte Weiterleitung", 0, 8, 116, 272, 32, {}},
         {K::DropDownList,
          1015,
          "",
          kTab | resources::kVScroll,
          16,
          128,
          192,
          191,
          {"Meldungen immer weiterleiten", "Meldungen nur weiterleiten wenn    User Text 1 =",
           "Meldungen nur weiterleiten wenn    User Text 2 =",
           "Meldungen nur weiterleiten wenn    User Text 1 <>",
           "Meldungen nur weiterleiten wenn    User Text 2 <>"}},
         {K::EditBox, 1016, "", kEditStyle, 208, 128, 60, 13, {}},
         {K::GroupBox, -1, "Quittierung", 0, 8, 152, 272, 64, {}},
         {K::CheckBox,
          1005,
          "Quittierung von &FIX an Norvicaster \xC3\xBC"
          "bergeben",
          kTab,
          16,
          165,
          256,
          10,
          {}},
         {K::CheckBox,
          1007,
          "Quittierung von &Norvicaster an FIX zur\xC3\xBC"
          "ckmelden",
          kTab,
          16,
          200,
          256,
          10,
          {}},
         {K::GroupBox, -1, "Optionen", 0, 284, 188, 200, 28, {}},
         {K::CheckBox, 1000, "&Diagnose", kTab, 292, 201, 132, 10, {}},
         {K::RadioButton, 1017, "als &Quittung", resources::kGroup, 32, 176, 240, 10, {}},
         {K::RadioButton, 1018, "&Meldung l\xC3\xB6schen", 0, 32, 187, 240, 10, {}},
         {K::Label, -1, "&LoLo:", 0, 292, 111, 18, 8, {}},
         {K::EditBox, 1019, "", kEditStyle, 332, 108, 144, 14, {}},
         {K::Label, -1, "L&o:", 0, 292, 127, 11, 8, {}},
         {K::EditBox, 1020, "", kEditStyle, 332, 124, 144, 14, {}},
         {K::Label, -1, "&Hi:", 0, 292, 143, 10, 8, {}},
         {K::EditBox, 1022, "", kEditStyle, 332, 140, 144, 14, {}},
         {K::Label, -1, "H&iHi:", 0, 292, 159, 16, 8, {}},
         {K::EditBox, 1023, "", kEditStyle, 332, 156, 144, 14, {}},
         {K::GroupBox, -1, "Text voranstellen", 0, 284, 8, 200, 176, {}},
     },
     {{0, 0}, {16, 101}, {48, 104}, {0, 0}, {32, 103}}},
    {"Queue",
     130,
     "Alarm Queue einstellen",
     252,
     92,
     resources::kTitleBar | resources::kSystemMenu | resources::kModalFrame,
     {
         {K::DefaultPushButton, 1, "OK", kTab, 196, 8, 50, 14, {}},
         {K::PushButton, 2, "Abbrechen", kTab, 196, 25, 50, 14, {}},
         {K::Label, -1, "Alarm &Queue:", 0, 8, 8, 45, 8, {}},
         {K::DropDownCombo,
          1001,
          "",
          kTab | resources::kVScroll | resources::kSorted | resources::kAutoHScroll,
          8,
          20,
          180,
          168,
          {"AlarmUserQueue1", "AlarmUserQueue2"}},
         {K::Label,
          -1,
          "Verwenden Sie \"AlarmUserQueue1\" in Zusammenhang mit WUSERQ1.EXE und "
          "\"AlarmUserQueue2\" mit "
          "WUSERQ2.EXE.\n\nBeim Einsatz einer Kopie von ALARMUSERQ.EXE h\xC3\xA4ngt die "
          "Bezeichnung vom "
          "Kommandozeilenparameter /n ab.",
          resources::kNoPrefix,
          8,
          44,
          236,
          40,
          {}},
     },
     {}},
};
// clang-format on

class DialogTemplateTable : public testing::TestWithParam<ExpectedDialog>
{
};

// Looks the template up by its number and compares it field by field with the row, first the
// window, then its controls, then the additions to the system menu.
TEST_P(DialogTemplateTable, TemplateHoldsTheWindowAsDesigned)
{
    const ExpectedDialog &expected = GetParam();
    const resources::CDialogTemplate *dialog = resources::FindDialogTemplate(expected.id);
    // The pointer is null for an unknown number, and everything below reads through it, so the
    // test has to end here in that case.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title, expected.title);
    EXPECT_EQ(dialog->cx, expected.cx);
    EXPECT_EQ(dialog->cy, expected.cy);
    // Font and size are the same for both dialogs and so are not part of the table. Dialog units
    // are derived from the font, so another font would change the real size of each control.
    EXPECT_EQ(dialog->fontName, "MS Shell Dlg");
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_EQ(dialog->style, expected.style);

    // Has to be an ASSERT: the loop indexes both lists with the same counter and would read past
    // the end of the shorter one if the counts differed.
    ASSERT_EQ(dialog->items.size(), expected.items.size());
    for (std::size_t i = 0; i < expected.items.size(); ++i) {
        const resources::CDialogItem &item = dialog->items[i];
        const ExpectedItem &want = expected.items[i];
        // Adds position, number and text to the failure messages of this pass. The position is
        // what tells the items with id -1 and an empty or repeated text apart.
        SCOPED_TRACE("item " + std::to_string(i) + " (" + std::to_string(want.id) + " " + want.text
                     + ")");
        EXPECT_EQ(item.kind, want.kind);
        EXPECT_EQ(item.id, want.id);
        EXPECT_EQ(item.text, want.text);
        EXPECT_EQ(item.style, want.style);
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.cx, want.cx);
        EXPECT_EQ(item.cy, want.cy);
        EXPECT_EQ(item.items, want.items);
    }

    // Guards the indexing below in the same way. The queue dialog adds nothing, so both lists are
    // empty there and the loop does not run.
    ASSERT_EQ(dialog->systemMenuAdditions.size(), expected.systemMenu.size());
    for (std::size_t i = 0; i < expected.systemMenu.size(); ++i) {
        // In the main dialog entry 1 is {16, 101}: command 16 shown with string 101. Entries 0 and
        // 3 are {0, 0}, the separators. The index is printed because the two numbers alone do not
        // show which entry differs.
        EXPECT_EQ(dialog->systemMenuAdditions[i].command, expected.systemMenu[i].first) << i;
        EXPECT_EQ(dialog->systemMenuAdditions[i].stringId, expected.systemMenu[i].second) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogTemplateTable, testing::ValuesIn(kDialogs),
                         named_rows::RowName());

} // namespace
