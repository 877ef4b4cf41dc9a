#include "tests/support/FakeDialogHost.h"

#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// Strings of different length are never equal, as both ends are given to std::equal. The lambda
// takes unsigned char because tolower is undefined for negative values other than EOF.
bool SameIgnoringCase(const std::string &a, const std::string &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// Treats "abc" and "ABC" as equivalent, so the stable sort below leaves such items in template
// order.
bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

} // namespace

FakeDialogHost::FakeDialogHost(int templateId) : m_templateId(templateId)
{
    const resources::CDialogTemplate *dialog = resources::FindDialogTemplate(templateId);
    if (dialog == nullptr)
        throw std::invalid_argument("no such template");
    using K = resources::ControlKind;
    std::vector<int> group;
    // Gives every radio button collected so far the full list of its group, itself included, and
    // starts an empty one.
    auto closeGroup = [this, &group] {
        for (const int id : group)
            m_controls[id].group = group;
        group.clear();
    };
    for (const resources::CDialogItem &item : dialog->items) {
        // A group ends at a radio button with kGroup or at any other kind of item. Radio buttons A
        // (kGroup), B and C (kGroup) in a row give the groups {A, B} and {C}.
        if (item.kind != K::RadioButton || (item.style & resources::kGroup))
            closeGroup();
        // Items with this id get no control, but they have already closed an open group above.
        if (item.id == resources::kStaticId)
            continue;
        Control &control = m_controls[item.id];
        switch (item.kind) {
        case K::EditBox:
            control.kind = Kind::EditBox;
            break;
        case K::PushButton:
        case K::DefaultPushButton:
            control.kind = Kind::PushButton;
            break;
        case K::CheckBox:
            control.kind = Kind::CheckBox;
            break;
        case K::RadioButton:
            control.kind = Kind::RadioButton;
            group.push_back(item.id);
            break;
        case K::DropDownList:
        case K::DropDownCombo:
            control.kind = item.kind == K::DropDownList ? Kind::List : Kind::Combo;
            control.items = item.items;
            // Sorting happens before any index is used, so selections count in sorted order, not
            // in template order.
            if (item.style & resources::kSorted) {
                std::stable_sort(control.items.begin(), control.items.end(), LessIgnoringCase);
            }
            break;
        case K::GroupBox:
        case K::Label:
            control.text = item.text;
            break;
        }
        // Edit boxes, lists and combos take no text from the template and start with what Control
        // holds by default.
        if (control.kind == Kind::PushButton || control.kind == Kind::CheckBox
            || control.kind == Kind::RadioButton)
            control.text = item.text;
    }
    // Needed when the template ends with radio buttons, since no later item closes their group.
    closeGroup();
}

// The host is attached before OnInitDialog, which may already use it, and m_pLogic is set by then
// too, so edit changes made during set-up are reported. The logic is not owned and must stay alive
// while this host is used.
bool FakeDialogHost::Open(IDialogLogic &logic)
{
    if (logic.TemplateId() != m_templateId)
        throw std::invalid_argument("logic of another template");
    m_pLogic = &logic;
    logic.AttachHost(this);
    return logic.OnInitDialog();
}

// Throws for an unknown id, where operator[] would quietly create a control that the template does
// not have.
FakeDialogHost::Control &FakeDialogHost::At(int id)
{
    const auto control = m_controls.find(id);
    if (control == m_controls.end())
        throw std::out_of_range("no control " + std::to_string(id));
    return control->second;
}

const FakeDialogHost::Control &FakeDialogHost::At(int id) const
{
    return const_cast<FakeDialogHost *>(this)->At(id);
}

// Before Open there is no logic, and the notification is dropped.
void FakeDialogHost::Notify(int id, int code)
{
    if (m_pLogic != nullptr)
        m_pLogic->OnCommand(id, code);
}

std::string FakeDialogHost::GetControlText(int id) const { return At(id).text; }

void FakeDialogHost::SetControlText(int id, const std::string &text)
{
    Control &control = At(id);
    // Records each status text in the main dialog, even one equal to the text before it.
    if (id == IDC_STATUS && m_templateId == IDD_QUORVEL_DIALOG)
        statusHistory.push_back(text);
    if (control.kind == Kind::List) {
        // A list shows only its items: the text chooses the item it names.
        const auto found =
            std::find_if(control.items.begin(), control.items.end(),
                         [&text](const std::string &item) { return SameIgnoringCase(item, text); });
        // Matching ignores case but the item's own spelling is stored: "HIGH" chooses "High".
        // Without a match the selection is -1 and the text empty. No notification is sent either
        // way.
        control.curSel =
            found != control.items.end() ? static_cast<int>(found - control.items.begin()) : -1;
        control.text = found != control.items.end() ? *found : std::string();
        return;
    }
    // Must be worked out before the assignment. As the new text is stored before EN_CHANGE goes
    // out, a handler reads the new value, and one that sets the same text again causes no further
    // notification.
    const bool changed = control.text != text;
    control.text = text;
    // Of the program's changes, only an edit box reports a new text.
    if (control.kind == Kind::EditBox && changed)
        Notify(id, EN_CHANGE);
}

int FakeDialogHost::GetCheck(int id) const { return At(id).check; }

void FakeDialogHost::SetCheck(int id, int state)
{
    // Values above 2 count as the highest state, as with the button; a radio
    // button set leaves the others of its group alone.
    Control &control = At(id);
    if (control.kind == Kind::RadioButton)
        control.check = state != 0 ? 1 : 0;
    else
        control.check = std::clamp(state, 0, 2);
}

int FakeDialogHost::GetCurSel(int id) const { return At(id).curSel; }

// A change made by the program, so unlike Select it sends no CBN_SELCHANGE.
void FakeDialogHost::SetCurSel(int id, int index)
{
    Control &control = At(id);
    const bool isItem = index >= 0 && index < static_cast<int>(control.items.size());
    // An index outside the list clears the selection and the field.
    control.curSel = isItem ? index : -1;
    control.text = isItem ? control.items[static_cast<std::size_t>(index)] : std::string();
}

int FakeDialogHost::GetItemCount(int id) const { return static_cast<int>(At(id).items.size()); }

std::string FakeDialogHost::GetItemText(int id, int index) const
{
    // A negative index becomes a huge one in the cast, so at() throws for it as for one past the
    // end.
    return At(id).items.at(static_cast<std::size_t>(index));
}

void FakeDialogHost::EnableControl(int id, bool enable) { At(id).enabled = enable; }

bool FakeDialogHost::IsControlEnabled(int id) const { return At(id).enabled; }

void FakeDialogHost::SetControlToolTip(int id, const std::string &text)
{
    At(id).toolTip = text;
}

std::string FakeDialogHost::GetControlToolTip(int id) const
{
    return At(id).toolTip;
}

void FakeDialogHost::ShowWindow(ShowCommand command)
{
    showCommands.push_back(command);
    // Hiding leaves the iconic state alone: Minimize followed by Hide gives a window that is
    // iconic and not visible.
    m_visible = command != ShowCommand::Hide;
    if (command == ShowCommand::Minimize)
        m_iconic = true;
    else if (command == ShowCommand::Restore)
        m_iconic = false;
}

bool FakeDialogHost::IsWindowVisible() const { return m_visible; }
bool FakeDialogHost::IsIconic() const { return m_iconic; }
void FakeDialogHost::BringToFront() {}

// Only notes the result; the logic stays attached and can go on being called.
void FakeDialogHost::EndDialog(int result) { endResults.push_back(result); }

// Returns 0 for failure, as Windows does. Setting an id that is already running replaces its
// period and starts the wait again from the current time.
int FakeDialogHost::SetTimer(int id, unsigned milliseconds)
{
    if (timersFail)
        return 0;
    m_timers[id] = Timer{milliseconds, m_now + static_cast<long>(milliseconds)};
    return id;
}

void FakeDialogHost::KillTimer(int id) { m_timers.erase(id); }

// Throws if the timer is not running.
unsigned FakeDialogHost::TimerPeriod(int id) const { return m_timers.at(id).period; }

void FakeDialogHost::Advance(long milliseconds)
{
    const long end = m_now + milliseconds;
    for (;;) {
        auto next = m_timers.end();
        for (auto timer = m_timers.begin(); timer != m_timers.end(); ++timer) {
            if (timer->second.due <= end && (next == m_timers.end() || timer->second.due < next->second.due))
                next = timer;
        }
        if (next == m_timers.end())
            break;
        m_now = next->second.due;
        // Window timers repeat until they are killed.
        next->second.due += static_cast<long>(next->second.period);
        if (m_pLogic != nullptr)
            m_pLogic->OnTimer(next->first);
    }
    // A nested advance (a tick that hangs) may have gone further already.
    m_now = std::max(m_now, end);
}

void FakeDialogHost::MessageBox(const std::string &text) { messageBoxes.push_back(text); }

// Runs the child on a host of its own that lives just for this call, with modalScript acting as
// its user. The first recorded result counts, so an EndDialog during OnInitDialog wins over one
// from the script; with no result at all it is IDCANCEL.
int FakeDialogHost::RunModal(IDialogLogic &child)
{
    ++modalRuns;
    FakeDialogHost childHost(child.TemplateId());
    childHost.Open(child);
    if (modalScript)
        modalScript(childHost);
    return childHost.endResults.empty() ? IDCANCEL : childHost.endResults.front();
}

bool FakeDialogHost::ShowAbout(const std::string &programPath, const std::string &second)
{
    aboutCalls.emplace_back(programPath, second);
    return aboutAvailable;
}

// OK and Cancel go to their own handlers and need no control in the template. For other ids the
// state changes before BN_CLICKED is sent, so the handler sees the new one; whether the control is
// enabled is not looked at.
void FakeDialogHost::Click(int id)
{
    if (id == IDOK) {
        PressOK();
        return;
    }
    if (id == IDCANCEL) {
        PressCancel();
        return;
    }
    Control &control = At(id);
    if (control.kind == Kind::RadioButton) {
        // The group includes the clicked button, so it has to be set after the clearing.
        for (const int member : control.group)
            At(member).check = 0;
        control.check = 1;
    } else if (control.kind == Kind::CheckBox) {
        // From the third state a click checks the box.
        control.check = control.check == 1 ? 0 : 1;
    }
    Notify(id, BN_CLICKED);
}

// Notifies even if the text is the same as before, unlike SetControlText. Typing into a combo
// drops its selection, also when the text equals an item.
void FakeDialogHost::Type(int id, const std::string &text)
{
    Control &control = At(id);
    control.text = text;
    if (control.kind == Kind::Combo)
        control.curSel = -1;
    Notify(id, control.kind == Kind::Combo ? CBN_EDITCHANGE : EN_CHANGE);
}

// The index must belong to the list; at() throws for any other, and then no notification goes out.
void FakeDialogHost::Select(int id, int index)
{
    Control &control = At(id);
    control.curSel = index;
    control.text = control.items.at(static_cast<std::size_t>(index));
    Notify(id, CBN_SELCHANGE);
}

void FakeDialogHost::PressOK()
{
    if (m_pLogic != nullptr)
        m_pLogic->OnOK();
}

void FakeDialogHost::PressCancel()
{
    if (m_pLogic != nullptr)
        m_pLogic->OnCancelCommand(false);
}
