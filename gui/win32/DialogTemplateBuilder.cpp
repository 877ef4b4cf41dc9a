/*
 * Writes a dialog template as a DLGTEMPLATEEX into a vector of 16-bit words. The constructor does
 * all the work: first the header with title and font, then one record per item, each starting on a
 * DWORD boundary. The free functions translate the template's style bits and control kinds into
 * window styles and class atoms. The fields carry no names or offsets, so the order of the Word,
 * Dword and Text calls is the format itself.
 */
#include "gui/win32/DialogTemplateBuilder.h"

#include "platform/WideText.h"
#include "resources/DialogTemplates.h"

#include <commctrl.h>

using resources::CDialogItem;
using resources::ControlKind;

namespace {

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;
constexpr WORD kComboBoxAtom = 0x0085;

// A static control breaks lines at "\r\n".
std::wstring ControlText(const CDialogItem &item)
{
    std::wstring text;
    // Example: "a\nb" becomes "a\r\nb"; the template's texts are expected to use '\n' alone.
    for (wchar_t c : platform::WideFromUtf8(item.text)) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    return text;
}

} // namespace

DWORD DialogWindowStyle(unsigned templateStyle)
{
    // DS_SETFONT tells the dialog manager that the font fields follow the title; without it they
    // would be read as the first control. WS_VISIBLE is not set, so a window made by
    // CreateDialogIndirectParam stays hidden until it is shown.
    DWORD style = WS_POPUP | DS_SETFONT;
    if (templateStyle & resources::kTitleBar)
        style |= WS_CAPTION;
    if (templateStyle & resources::kSystemMenu)
        style |= WS_SYSMENU;
    if (templateStyle & resources::kMinimizeBox)
        style |= WS_MINIMIZEBOX;
    if (templateStyle & resources::kModalFrame)
        style |= DS_MODALFRAME;
    return style;
}

DWORD DialogWindowExStyle(unsigned templateStyle)
{
    return (templateStyle & resources::kAppWindow) ? WS_EX_APPWINDOW : 0;
}

WORD ControlClassAtom(const CDialogItem &item)
{
    switch (item.kind) {
    case ControlKind::GroupBox:
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        return kButtonAtom;
    case ControlKind::Label:
        return kStaticAtom;
    case ControlKind::EditBox:
        return kEditAtom;
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo:
        return kComboBoxAtom;
    }
    // Reached only by a value outside the enumeration.
    return kStaticAtom;
}

DWORD ControlStyle(const CDialogItem &item)
{
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (item.style & resources::kTabStop)
        style |= WS_TABSTOP;
    if (item.style & resources::kGroup)
        style |= WS_GROUP;
    if (item.style & resources::kVScroll)
        style |= WS_VSCROLL;
    // The BS_ and CBS_ types below are numbers in the low bits, not independent flags: two of them
    // combined would name a different type, so each kind adds exactly one.
    switch (item.kind) {
    case ControlKind::GroupBox:
        style |= BS_GROUPBOX;
        break;
    case ControlKind::Label:
        // A label begins a group, as the resource compiler's LTEXT does: it
        // ends a group of radio buttons before it. A one-line label stays on
        // one line (the host widens it to its text where there is room).
        style |= WS_GROUP | (item.text.find('\n') == std::string::npos ? SS_LEFTNOWORDWRAP : SS_LEFT);
        if (item.style & resources::kNoPrefix)
            style |= SS_NOPREFIX;
        break;
    case ControlKind::EditBox:
        style |= ES_LEFT;
        if (item.style & resources::kAutoHScroll)
            style |= ES_AUTOHSCROLL;
        if (item.style & resources::kReadOnly)
            style |= ES_READONLY;
        break;
    case ControlKind::PushButton:
        style |= BS_PUSHBUTTON;
        break;
    case ControlKind::DefaultPushButton:
        style |= BS_DEFPUSHBUTTON;
        break;
    case ControlKind::CheckBox:
        style |= BS_AUTOCHECKBOX;
        break;
    case ControlKind::RadioButton:
        // The automatic type clears the other buttons of its group itself, and WS_GROUP marks
        // where that group begins and ends.
        style |= BS_AUTORADIOBUTTON;
        break;
    case ControlKind::DropDownList:
        style |= CBS_DROPDOWNLIST;
        break;
    case ControlKind::DropDownCombo:
        style |= CBS_DROPDOWN;
        if (item.style & resources::kAutoHScroll)
            style |= CBS_AUTOHSCROLL;
        break;
    }
    // The system sorts entries as they are added, so positions in the list may differ from the
    // template's order.
    if ((item.kind == ControlKind::DropDownList || item.kind == ControlKind::DropDownCombo) &&
        (item.style & resources::kSorted))
        style |= CBS_SORT;
    return style;
}

DWORD ControlExStyle(const CDialogItem &item)
{
    // The sunken edge is what a bordered edit box of a dialog shows.
    return item.kind == ControlKind::EditBox && (item.style & resources::kBorder) ? WS_EX_CLIENTEDGE : 0;
}

CDialogTemplateBuilder::CDialogTemplateBuilder(const resources::CDialogTemplate &dialogTemplate)
{
    Word(1);      // dlgVer
    Word(0xFFFF); // signature of the extended template
    Dword(0);     // helpID
    Dword(DialogWindowExStyle(dialogTemplate.style));
    Dword(DialogWindowStyle(dialogTemplate.style));
    // Must equal the number of records written below, since the dialog manager reads exactly that
    // many.
    Word(static_cast<WORD>(dialogTemplate.items.size()));
    Word(0); // x, y: the host places the window
    Word(0);
    // Sizes and positions stay in dialog units; the dialog manager converts them with the font
    // given below.
    Word(static_cast<WORD>(dialogTemplate.cx));
    Word(static_cast<WORD>(dialogTemplate.cy));
    Word(0); // no menu
    Word(0); // the dialog class
    Text(platform::WideFromUtf8(dialogTemplate.title));
    Word(static_cast<WORD>(dialogTemplate.pointSize));
    Word(FW_NORMAL);
    // Italic is the low byte and the charset the high one, because the format has two single bytes
    // here and words are stored low byte first.
    Word(MAKEWORD(FALSE, DEFAULT_CHARSET)); // italic, charset
    Text(platform::WideFromUtf8(dialogTemplate.fontName));

    for (const CDialogItem &item : dialogTemplate.items) {
        // Texts have any length, so a record may end on an odd word. The header takes 20 words
        // plus the lengths of title and font name: with 4 and 5 characters that is 29, and one
        // zero word brings it to 30.
        AlignToDword();
        Dword(0); // helpID
        Dword(ControlExStyle(item));
        Dword(ControlStyle(item));
        Word(static_cast<WORD>(item.x));
        Word(static_cast<WORD>(item.y));
        Word(static_cast<WORD>(item.cx));
        Word(static_cast<WORD>(item.cy));
        Dword(static_cast<DWORD>(item.id));
        // 0xFFFF announces that the class follows as an atom instead of a name.
        Word(0xFFFF);
        Word(ControlClassAtom(item));
        Text(ControlText(item));
        Word(0); // no creation data
    }
}

void CDialogTemplateBuilder::Word(WORD value)
{
    m_words.push_back(value);
}

void CDialogTemplateBuilder::Dword(DWORD value)
{
    // Low word first, as a DWORD lies in memory on Windows: 0x50010000 is stored as 0x0000,
    // 0x5001.
    Word(LOWORD(value));
    Word(HIWORD(value));
}

void CDialogTemplateBuilder::Text(const std::wstring &text)
{
    for (wchar_t c : text)
        Word(static_cast<WORD>(c));
    // The terminating zero is written even for an empty text, which is then this one word.
    Word(0);
}

void CDialogTemplateBuilder::AlignToDword()
{
    // Counted from the start of the buffer, two words to a DWORD.
    if (m_words.size() % 2 != 0)
        Word(0);
}
