// The Win32 windows as the dialog manager builds them from the templates:
// every control where the template puts it in dialog units, with its class,
// style, text and list items; the window's frame and size.
#include "platform/WideText.h"
#include "gui/win32/Win32DialogHost.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "tests/qt/RecordingLogic.h"
#include "tests/windows/gui/WindowTestLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using resources::CDialogItem;
using resources::ControlKind;

namespace {

// A failed call leaves the zeroed buffer as it is, so the result is an empty string and the
// comparison with ExpectedClass fails.
std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Text of more than 511 characters comes back cut, because the last place holds the terminator.
std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Gives the text as the control should hold it: UTF-16, with a carriage return put before each
// line feed. "a\nb" with its 3 characters becomes "a\r\nb" with 4.
std::wstring ExpectedText(const CDialogItem &item)
{
    std::wstring text;
    for (wchar_t c : platform::WideFromUtf8(item.text)) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    return text;
}

// Group boxes, check boxes, radio buttons and both kinds of push button share the default branch,
// since Windows builds them all from one class. A new kind that is no button needs its own case
// here.
const wchar_t *ExpectedClass(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label:
        return L"Static";
    case ControlKind::EditBox:
        return L"Edit";
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo:
        return L"ComboBox";
    default:
        return L"Button";
    }
}

// The dialog manager converts a position and a size each on its own.
RECT ToDialog(HWND dialog, int x, int y, int cx, int cy)
{
    // The size travels in the right and bottom fields, so it is rounded apart from the position.
    // With a base width of 5 pixels, x = 1 and cx = 1 each give 1 and the right edge is 2;
    // converting the edge 2 directly would give 2.5, rounded to 3.
    RECT rect{x, y, cx, cy};
    MapDialogRect(dialog, &rect);
    return {rect.left, rect.top, rect.left + rect.right, rect.top + rect.bottom};
}

RECT ClientRectOf(HWND dialog, HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    // A null source window means screen coordinates. The rectangle is passed as two points, its
    // top left and bottom right corners.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// Walks the direct children in sibling order. The tests pair child i with template item i, so they
// depend on that order being the template's. The inner windows of a combo box are not siblings and
// do not appear.
std::vector<HWND> Children(HWND dialog)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// The parameter is a dialog id. It picks both the logic that the host builds the window for and
// the template that the window is compared with, so the two sides belong together.
class TemplateLayout : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests use the window
        // and the template without checking for null.
        ASSERT_TRUE(host.Create());
        dialog = host.Window();
        dialogTemplate = resources::FindDialogTemplate(GetParam());
        ASSERT_NE(dialogTemplate, nullptr);
    }

    // Declared first, so it is taken before the host exists and released after the host has been
    // destroyed.
    CWindowTestLock lock;
    // Must stay above the host, which is constructed with a reference to it.
    CRecordingLogic logic{GetParam()};
    CWin32DialogHost host{logic};
    HWND dialog = nullptr;
    const resources::CDialogTemplate *dialogTemplate = nullptr;
};

TEST_P(TemplateLayout, EveryControlSitsWhereTheTemplatePutsItInDialogUnits)
{
    const std::vector<HWND> children = Children(dialog);
    // Has to be fatal: the loop uses one index for both lists.
    ASSERT_EQ(children.size(), dialogTemplate->items.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const CDialogItem &item = dialogTemplate->items[i];
        SCOPED_TRACE("item " + std::to_string(i) + " id " + std::to_string(item.id));
        const RECT expected = ToDialog(dialog, item.x, item.y, item.cx, item.cy);
        const RECT actual = ClientRectOf(dialog, children[i]);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        // A one-line label may have grown to its text, up to the next control.
        if (item.kind == ControlKind::Label)
            EXPECT_GE(actual.right, expected.right);
        else
            EXPECT_EQ(actual.right, expected.right);
        if (item.kind == ControlKind::DropDownList || item.kind == ControlKind::DropDownCombo) {
            // The closed field is the combo box's own height; the template's
            // height is the field with its dropped list.
            RECT dropped{};
            SendMessageW(children[i], CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            // Its list ends where the template's height ends, give or take
            // one field and the list's borders, as Wine reports the dropped rectangle.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&dropped), 2);
            // The tolerance is the closed field's height plus 4: a field 21 pixels high allows the
            // list to end up to 25 pixels above or below the template's bottom edge.
            EXPECT_NEAR(dropped.bottom, expected.bottom, actual.bottom - actual.top + 4);
            // Rules out a list that hardly opens yet lies within the tolerance. For a template
            // height of 100 pixels it must reach more than 50 below the closed field.
            EXPECT_GT(dropped.bottom, actual.bottom + (expected.bottom - expected.top) / 2);
        } else {
            EXPECT_EQ(actual.bottom, expected.bottom);
        }
        // Items with the static id are expected to report -1 as their control id; the others
        // report the template's id unchanged.
        EXPECT_EQ(GetDlgCtrlID(children[i]), item.id == resources::kStaticId ? -1 : item.id);
        EXPECT_EQ(ClassOf(children[i]), ExpectedClass(item.kind));
        if (!item.text.empty()) {
            EXPECT_EQ(TextOf(children[i]), ExpectedText(item));
        }
    }
}

TEST_P(TemplateLayout, EveryOneLineLabelShowsItsWholeText)
{
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    const HDC dc = GetDC(dialog);
    // A fresh device context holds the system font, and measuring with that would give other
    // widths than the dialog's font.
    const HGDIOBJ old = SelectObject(dc, font);
    const std::vector<HWND> children = Children(dialog);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const CDialogItem &item = dialogTemplate->items[i];
        // Labels with a line break are left out because DT_SINGLELINE would measure their lines as
        // one long line.
        if (item.kind != ControlKind::Label || item.text.find('\n') != std::string::npos)
            continue;
        SCOPED_TRACE(item.text);
        std::wstring text = platform::WideFromUtf8(item.text);
        RECT needed{};
        // DT_CALCRECT draws nothing and only sets the rectangle. It starts at zero, so right and
        // bottom are the needed width and height.
        DrawTextW(dc, text.data(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_SINGLELINE);
        const RECT actual = ClientRectOf(dialog, children[i]);
        EXPECT_LE(needed.right, actual.right - actual.left);
        // One pixel of height may be missing: text 14 pixels high passes in a label of 13.
        EXPECT_LE(needed.bottom, actual.bottom - actual.top + 1);
    }
    // The dialog's font has to be out of the device context before that is given back.
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
}

TEST_P(TemplateLayout, StylesFollowTheTemplate)
{
    const std::vector<HWND> children = Children(dialog);
    ASSERT_EQ(children.size(), dialogTemplate->items.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const CDialogItem &item = dialogTemplate->items[i];
        SCOPED_TRACE("item " + std::to_string(i) + " id " + std::to_string(item.id));
        const LONG style = GetWindowLongW(children[i], GWL_STYLE);
        EXPECT_EQ((style & WS_TABSTOP) != 0, (item.style & resources::kTabStop) != 0);
        switch (item.kind) {
        case ControlKind::GroupBox:
            // The button type is a number in the low bits, not a set of flags, so the masked value
            // is compared whole. BS_DEFPUSHBUTTON is 1 and BS_AUTOCHECKBOX is 3, so a test of
            // single bits would confuse them.
            EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX);
            break;
        case ControlKind::CheckBox:
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX);
            break;
        case ControlKind::RadioButton:
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTORADIOBUTTON);
            EXPECT_EQ((style & WS_GROUP) != 0, (item.style & resources::kGroup) != 0);
            break;
        case ControlKind::PushButton:
            EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
            break;
        case ControlKind::DefaultPushButton:
            EXPECT_EQ(style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
            break;
        case ControlKind::EditBox:
            EXPECT_EQ((style & ES_READONLY) != 0, (item.style & resources::kReadOnly) != 0);
            EXPECT_NE(style & ES_AUTOHSCROLL, 0);
            EXPECT_NE(GetWindowLongW(children[i], GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
            break;
        case ControlKind::Label:
            EXPECT_EQ((style & SS_NOPREFIX) != 0, (item.style & resources::kNoPrefix) != 0);
            break;
        case ControlKind::DropDownList:
            // The combo box type is a number in the two lowest bits: CBS_DROPDOWN is 2 and
            // CBS_DROPDOWNLIST is 3, so testing for the bit of the first would also accept the
            // second.
            EXPECT_EQ(style & 3, CBS_DROPDOWNLIST);
            EXPECT_EQ((style & CBS_SORT) != 0, (item.style & resources::kSorted) != 0);
            break;
        case ControlKind::DropDownCombo:
            EXPECT_EQ(style & 3, CBS_DROPDOWN);
            EXPECT_EQ((style & CBS_SORT) != 0, (item.style & resources::kSorted) != 0);
            break;
        }
        // Entries are read through the host by control id and compared in template order. A box
        // with CBS_SORT orders its own entries, so its template list must already be in that
        // order.
        if (!item.items.empty()) {
            ASSERT_EQ(host.GetItemCount(item.id), static_cast<int>(item.items.size()));
            for (std::size_t n = 0; n < item.items.size(); ++n)
                EXPECT_EQ(host.GetItemText(item.id, static_cast<int>(n)), item.items[n]);
        }
    }
}

TEST_P(TemplateLayout, TheWindowHasTheTemplatesFrameTitleAndSize)
{
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    EXPECT_NE(style & WS_CAPTION, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, (dialogTemplate->style & resources::kMinimizeBox) != 0);
    EXPECT_EQ((GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0,
              (dialogTemplate->style & resources::kAppWindow) != 0);
    // Not visible when made: start-up decides.
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(TextOf(dialog), platform::WideFromUtf8(dialogTemplate->title));
    RECT client{};
    GetClientRect(dialog, &client);
    // With the origin at zero, right and bottom are the plain size. The template's size is that of
    // the client area, without caption and frame.
    const RECT expected = ToDialog(dialog, 0, 0, dialogTemplate->cx, dialogTemplate->cy);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
    // The program icon from the resources, big and small.
    EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);
}

// The test framework needs a different name for each parameter. A third dialog id would also be
// called "QueueDialog" here, so it needs its own branch.
std::string TemplateName(const testing::TestParamInfo<int> &info)
{
    return info.param == IDD_QUORVEL_DIALOG ? "MainWindow" : "QueueDialog";
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateLayout, testing::Values(IDD_QUORVEL_DIALOG, IDD_QUEUE_DIALOG),
                         TemplateName);

TEST(SystemMenu, TheProgramsEntriesFollowTheStandardOnes)
{
    CWindowTestLock lock;
    CRecordingLogic logic(IDD_QUORVEL_DIALOG);
    CWin32DialogHost host(logic);
    ASSERT_TRUE(host.Create());
    // FALSE asks for the window's own copy of the menu with its added entries; TRUE would reset it
    // to the standard one.
    const HMENU menu = GetSystemMenu(host.Window(), FALSE);
    const int count = GetMenuItemCount(menu);
    // Five entries of the program and at least one standard item, which also keeps count - 5 from
    // going below 1.
    ASSERT_GE(count, 6);
    struct CEntry
    {
        UINT id;
        const wchar_t *text;
    };
    // Listed in menu order; an id of 0 marks a separator, whose text is not compared.
    const CEntry expected[] = {
        {0, L""},
        {16, L"&Info \u00fcber Quorvel..."},
        {48, L"&FIX DLL Versionen..."},
        {0, L""},
        {32, L"&Quorvel beenden"},
    };
    // The standard items come first, the close command among them.
    bool hasClose = false;
    // Stops before the program's five entries. With 12 items, positions 0 to 6 are searched here
    // and 7 to 11 are compared below.
    for (int i = 0; i < count - 5; ++i)
        hasClose = hasClose || GetMenuItemID(menu, i) == SC_CLOSE;
    EXPECT_TRUE(hasClose);
    for (int i = 0; i < 5; ++i) {
        const int position = count - 5 + i;
        SCOPED_TRACE("position " + std::to_string(position));
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID;
        // TRUE makes the lookup go by position, since a separator cannot be found by an id of its
        // own.
        ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info));
        if (expected[i].id == 0) {
            EXPECT_NE(info.fType & MFT_SEPARATOR, 0u);
            continue;
        }
        EXPECT_EQ(info.wID, expected[i].id);
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
        EXPECT_STREQ(text, expected[i].text);
    }
}

} // namespace
