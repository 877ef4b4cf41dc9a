#pragma once
// The dialog templates as data: every control with its kind, number, text,
// style and its position and size in dialog units, in template order (which
// is also the order of the Tab key). A host builds its window from them.
#include <string>
#include <vector>

namespace resources {

enum class ControlKind
{
    GroupBox,
    Label,
    EditBox,
    PushButton,
    DefaultPushButton,
    CheckBox,
    RadioButton,
    // A list that drops down below a field that cannot be typed into.
    DropDownList,
    // A field that can be typed into, with a list that drops down below it.
    DropDownCombo,
};

// Style bits of a control.
enum ControlStyle : unsigned
{
    kTabStop = 1u << 0,
    // First control of a group (radio buttons that belong together).
    kGroup = 1u << 1,
    kReadOnly = 1u << 2,
    kBorder = 1u << 3,
    kAutoHScroll = 1u << 4,
    kVScroll = 1u << 5,
    // List items kept in alphabetical order.
    kSorted = 1u << 6,
    // '&' is shown as it is instead of marking a mnemonic.
    kNoPrefix = 1u << 7,
};

// Style bits of a dialog window.
enum DialogStyle : unsigned
{
    kTitleBar = 1u << 0,
    kSystemMenu = 1u << 1,
    kMinimizeBox = 1u << 2,
    // Fixed dialog frame: the window cannot be resized.
    kModalFrame = 1u << 3,
    // The window has a button in the task bar.
    kAppWindow = 1u << 4,
};

struct CDialogItem
{
    ControlKind kind;
    // Control number; -1 for labels and group boxes that are never addressed.
    int id;
    std::string text;
    unsigned style;
    int x;
    int y;
    int cx;
    // For a drop-down list or combo box: the height of the field together
    // with its dropped list.
    int cy;
    // The items a list holds when the dialog opens.
    std::vector<std::string> items;
};

// An entry that a dialog appends to its system menu after the standard ones:
// a separator when command is 0.
struct CSystemMenuEntry
{
    unsigned command;
    unsigned stringId;
};

struct CDialogTemplate
{
    int id;
    std::string title;
    int cx;
    int cy;
    std::string fontName;
    int pointSize;
    unsigned style;
    std::vector<CDialogItem> items;
    std::vector<CSystemMenuEntry> systemMenuAdditions;
};

constexpr int kStaticId = -1;

// The template with that number, or nullptr when there is none.
const CDialogTemplate *FindDialogTemplate(int id);

} // namespace resources
