#include "tests/support/FakeDialogHost.h"

#include "resources/ResourceIds.h"

#include <stdexcept>

namespace {

bool IsRadio(int id) { return id == IDC_SIGN_MODE_ACK || id == IDC_SIGN_MODE_DELETE; }

} // namespace

FakeDialogHost::FakeDialogHost(int templateId) : m_templateId(templateId)
{
    if (templateId == IDD_QUORVEL_DIALOG) {
        for (int id = IDC_DIAGNOSE; id <= IDC_TXT_HIHI; ++id)
            m_controls[id];
        Control &conditions = m_controls[IDC_CONDITION_TYPE];
        conditions.isCombo = true;
        conditions.items = {
            "Meldungen immer weiterleiten",
            "Meldungen nur weiterleiten wenn    User Text 1 =",
            "Meldungen nur weiterleiten wenn    User Text 2 =",
            "Meldungen nur weiterleiten wenn    User Text 1 <>",
            "Meldungen nur weiterleiten wenn    User Text 2 <>",
        };
    } else if (templateId == IDD_QUEUE_DIALOG) {
        Control &queues = m_controls[IDC_QUEUE_COMBO];
        queues.isCombo = true;
        queues.items = {"AlarmUserQueue1", "AlarmUserQueue2"};
    } else {
        throw std::invalid_argument("no such template");
    }
}

bool FakeDialogHost::Open(IDialogLogic &logic)
{
    if (logic.TemplateId() != m_templateId)
        throw std::invalid_argument("logic of another template");
    m_pLogic = &logic;
    logic.AttachHost(this);
    return logic.OnInitDialog();
}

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

void FakeDialogHost::Notify(int id, int code)
{
    if (m_pLogic != nullptr)
        m_pLogic->OnCommand(id, code);
}

std::string FakeDialogHost::GetControlText(int id) const { return At(id).text; }

void FakeDialogHost::SetControlText(int id, const std::string &text)
{
    Control &control = At(id);
    control.text = text;
    if (id == IDC_STATUS && m_templateId == IDD_QUORVEL_DIALOG)
        statusHistory.push_back(text);
    Notify(id, control.isCombo ? CBN_EDITCHANGE : EN_CHANGE);
}

int FakeDialogHost::GetCheck(int id) const { return At(id).check; }

void FakeDialogHost::SetCheck(int id, int state)
{
    At(id).check = state;
    Notify(id, BN_CLICKED);
}

int FakeDialogHost::GetCurSel(int id) const { return At(id).curSel; }

void FakeDialogHost::SetCurSel(int id, int index)
{
    Control &control = At(id);
    const bool isItem = index >= 0 && index < static_cast<int>(control.items.size());
    control.curSel = isItem ? index : -1;
    if (isItem)
        control.text = control.items[static_cast<std::size_t>(index)];
    Notify(id, CBN_SELCHANGE);
}

int FakeDialogHost::GetItemCount(int id) const { return static_cast<int>(At(id).items.size()); }

std::string FakeDialogHost::GetItemText(int id, int index) const
{
    return At(id).items.at(static_cast<std::size_t>(index));
}

void FakeDialogHost::EnableControl(int id, bool enable) { At(id).enabled = enable; }

bool FakeDialogHost::IsControlEnabled(int id) const { return At(id).enabled; }

void FakeDialogHost::ShowWindow(ShowCommand command)
{
    showCommands.push_back(command);
    m_visible = command != ShowCommand::Hide;
}

bool FakeDialogHost::IsWindowVisible() const { return m_visible; }
bool FakeDialogHost::IsIconic() const { return false; }
void FakeDialogHost::BringToFront() {}

void FakeDialogHost::EndDialog(int result) { endResults.push_back(result); }

int FakeDialogHost::SetTimer(int id, unsigned milliseconds)
{
    if (timersFail)
        return 0;
    m_timers[id] = Timer{milliseconds, m_now + static_cast<long>(milliseconds)};
    return id;
}

void FakeDialogHost::KillTimer(int id) { m_timers.erase(id); }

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
    m_now = end;
}

void FakeDialogHost::MessageBox(const std::string &text) { messageBoxes.push_back(text); }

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

void FakeDialogHost::Click(int id)
{
    Control &control = At(id);
    if (IsRadio(id)) {
        At(IDC_SIGN_MODE_ACK).check = 0;
        At(IDC_SIGN_MODE_DELETE).check = 0;
        control.check = 1;
    } else if (id != IDC_CHOOSE_QUEUE) {
        control.check = control.check == 0 ? 1 : 0;
    }
    Notify(id, BN_CLICKED);
}

void FakeDialogHost::Type(int id, const std::string &text)
{
    Control &control = At(id);
    control.text = text;
    if (control.isCombo)
        control.curSel = -1;
    Notify(id, control.isCombo ? CBN_EDITCHANGE : EN_CHANGE);
}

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
