/*
 * Turns a dialog template into a live Qt window and carries traffic both ways between it and the
 * dialog logic. Widget signals, keys and menu choices become calls on the logic, which answers
 * through the IDialogHost methods that read and change controls by id. InitDialog attaches the
 * logic, RunModalLoop waits in an event loop, and DestroyDialog detaches again, in that order.
 * Three flags, attached, ended and destroyed, decide which calls still get through. Message boxes
 * and child dialogs are kept in a list so that ending this window also ends them.
 */
#include "gui/qt/QtDialogHost.h"

#include "gui/qt/AboutBox.h"
#include "gui/qt/ProgramIcon.h"
#include "gui/qt/TextConversion.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <climits>

using resources::CDialogItem;
using resources::ControlKind;

namespace {

// Windows does not run a timer faster than every 10 ms either.
constexpr unsigned kShortestTimerInterval = 10;

} // namespace

CQtDialogHost::CQtDialogHost(IDialogLogic &logic, QWidget *owner)
    : QDialog(owner), m_logic(logic), m_pTemplate(resources::FindDialogTemplate(logic.TemplateId()))
{
    setSizeGripEnabled(false);
    // Without a template the object stays an empty shell: no controls, no system menu, and
    // InitDialog refuses it.
    if (m_pTemplate == nullptr)
        return;
    setWindowFlags(WindowFlagsFor(m_pTemplate->style, owner != nullptr));
    setWindowTitle(FromProcessText(m_pTemplate->title));
    setWindowIcon(LoadProgramIcon());
    m_widgets.Build(*m_pTemplate, *this, *this);
    for (std::size_t i = 0; i < m_widgets.Count(); ++i)
        ConnectNotifications(m_widgets.Item(i), m_widgets.ItemWidget(i));
    BuildSystemMenu();
}

// Covers an owner that skipped DestroyDialog: the logic still gets OnDestroy and loses its pointer
// to this host before the host is gone.
CQtDialogHost::~CQtDialogHost()
{
    if (m_bAttached && !m_bDestroyed)
        DestroyDialog();
}

// Wires one template item to the logic. The handlers copy the id and ask Notifying() at the time
// of the signal, so they may be connected long before InitDialog.
void CQtDialogHost::ConnectNotifications(const CDialogItem &item, QWidget *widget)
{
    const int id = item.id;
    switch (item.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        connect(static_cast<QPushButton *>(widget), &QPushButton::clicked, this, [this, id] {
            if (!Notifying())
                return;
            // OK and Cancel have their own entry points; false tells the logic that Cancel did not
            // come from the Escape key.
            if (id == IDOK)
                m_logic.OnOK();
            else if (id == IDCANCEL)
                m_logic.OnCancelCommand(false);
            else
                m_logic.OnCommand(id, BN_CLICKED);
        });
        break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        // clicked is not emitted by setChecked or setCheckState, so SetCheck causes no command
        // here.
        connect(static_cast<QAbstractButton *>(widget), &QAbstractButton::clicked, this, [this, id] {
            if (Notifying())
                m_logic.OnCommand(id, BN_CLICKED);
        });
        break;
    case ControlKind::EditBox:
        // Like the edit control, the box reports every change of its text,
        // also one the program makes.
        connect(static_cast<QLineEdit *>(widget), &QLineEdit::textChanged, this, [this, id] {
            if (Notifying())
                m_logic.OnCommand(id, EN_CHANGE);
        });
        break;
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo: {
        auto *combo = static_cast<QComboBox *>(widget);
        // Only the user's choices, not the program's, as with the combo box.
        connect(combo, &QComboBox::activated, this, [this, id] {
            if (Notifying())
                m_logic.OnCommand(id, CBN_SELCHANGE);
        });
        // Only an editable combo box has a line edit. textEdited fires for typing but not for
        // setEditText, so SetControlText stays silent here, unlike with an edit box.
        if (combo->lineEdit() != nullptr) {
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id] {
                if (Notifying())
                    m_logic.OnCommand(id, CBN_EDITCHANGE);
            });
        }
        break;
    }
    case ControlKind::GroupBox:
    case ControlKind::Label:
        break;
    }
}

void CQtDialogHost::BuildSystemMenu()
{
    m_pSystemMenu = new QMenu(this);
    // Each entry runs through SystemCommand, the same path that the close box and Alt+F4 take.
    auto addCommand = [this](const QString &text, unsigned command) {
        QAction *action = m_pSystemMenu->addAction(text);
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { SystemCommand(command); });
        return action;
    };
    QAction *restore = nullptr;
    QAction *minimize = nullptr;
    if (m_pTemplate->style & resources::kMinimizeBox) {
        restore = addCommand(QStringLiteral("&Wiederherstellen"), SC_RESTORE);
        minimize = addCommand(QStringLiteral("Mi&nimieren"), SC_MINIMIZE);
        m_pSystemMenu->addSeparator();
    }
    addCommand(QStringLiteral("&Schließen\tAlt+F4"), SC_CLOSE);
    for (const resources::CSystemMenuEntry &entry : m_pTemplate->systemMenuAdditions) {
        // Command 0 marks a separator. An entry whose string is not found still gets its command,
        // with an empty caption.
        if (entry.command == 0) {
            m_pSystemMenu->addSeparator();
            continue;
        }
        const char *text = resources::FindString(entry.stringId);
        addCommand(FromProcessText(text != nullptr ? text : ""), entry.command);
    }
    // The window state is looked up each time the menu opens. The two actions stay null when the
    // template has no minimize box.
    connect(m_pSystemMenu, &QMenu::aboutToShow, this, [this, restore, minimize] {
        if (restore != nullptr)
            restore->setEnabled(isMinimized());
        if (minimize != nullptr)
            minimize->setEnabled(!isMinimized());
    });
}

// True from just before OnInitDialog until OnDestroy has returned. Ending the dialog does not make
// it false, so code that must stop at EndDialog has to test m_bEnded as well.
bool CQtDialogHost::Notifying() const
{
    return m_bAttached && !m_bDestroyed;
}

bool CQtDialogHost::InitDialog()
{
    if (!IsBuilt() || m_bAttached)
        return false;
    // Set before the logic runs, so that text changes made inside OnInitDialog are already
    // reported to it.
    m_bAttached = true;
    m_logic.AttachHost(this);
    // True asks the host to place the focus; with false the focus is left as the logic set it.
    const bool focusFirst = m_logic.OnInitDialog();
    if (focusFirst && !m_bDestroyed) {
        if (QWidget *first = m_widgets.FirstEnabledTabStop())
            first->setFocus(Qt::TabFocusReason);
    }
    return true;
}

int CQtDialogHost::RunModalLoop(bool showWhenIdle)
{
    // The logic may have ended the dialog during set-up, before there was a loop to leave; its
    // result is handed on without waiting.
    if (m_bEnded)
        return m_nResult;
    QEventLoop loop;
    m_pLoop = &loop;
    if (showWhenIdle) {
        // A zero timer fires once pending events are handled. The checks are made then, as the
        // dialog may have ended or been shown meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (!m_bEnded && !isVisible())
                ShowWindow(ShowCommand::Show);
        });
    }
    loop.exec(QEventLoop::DialogExec);
    // The loop is a local object, so EndDialog must not find its address after this point.
    m_pLoop = nullptr;
    if (!m_bEnded) {
        // The application was told to quit, which ends every loop.
        m_bEnded = true;
        m_nResult = -1;
        CloseNestedPieces();
    }
    return m_nResult;
}

// Works once; later calls return at the top. The order matters: nested pieces are closed first,
// then the logic hears OnDestroy while it is still attached and can read its controls, and only
// then are timers stopped and the host taken away.
void CQtDialogHost::DestroyDialog()
{
    if (m_bDestroyed)
        return;
    if (!m_bEnded) {
        // Marks the end even when no one called EndDialog, which holds back timer ticks and new
        // nested pieces during the steps below.
        m_bEnded = true;
        CloseNestedPieces();
    }
    hide();
    if (m_bAttached)
        m_logic.OnDestroy();
    m_bDestroyed = true;
    for (auto &[id, timer] : m_timers)
        timer->stop();
    if (m_bAttached)
        m_logic.AttachHost(nullptr);
    m_bAttached = false;
}

// Runs the full life of a child dialog and returns only after the logic has been detached, so the
// caller may then let go of both.
int CQtDialogHost::DoModal()
{
    if (!InitDialog())
        return -1;
    setWindowModality(Qt::ApplicationModal);
    // Centres over the owner's frame: with its centre at (500, 400), a window of 300 by 200 is
    // moved to (350, 300). Under a hidden owner the position is left alone.
    if (QWidget *owner = parentWidget(); owner != nullptr && owner->isVisible())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    // A dialog that ended itself in OnInitDialog is not shown at all.
    if (!m_bEnded) {
        show();
        raise();
        activateWindow();
    }
    const int result = RunModalLoop(false);
    DestroyDialog();
    return result;
}

// Only passes the wish on; the window stays until the logic calls EndDialog.
void CQtDialogHost::RequestClose()
{
    if (Notifying())
        m_logic.OnCancelCommand(false);
}

// The logic sees each command first, and what it did decides whether anything is left to do here.
// SC_CLOSE has no default action, so closing is up to the logic.
void CQtDialogHost::SystemCommand(unsigned command)
{
    if (!Notifying())
        return;
    m_logic.OnSysCommand(command);
    // The logic may have ended the dialog in the call above; the window state is then left alone.
    if (m_bEnded)
        return;
    // The standard commands are the window's own business when the logic
    // leaves them to it; doing them again changes nothing.
    if (command == SC_MINIMIZE && !isMinimized())
        showMinimized();
    else if (command == SC_RESTORE && isMinimized())
        showNormal();
}

void CQtDialogHost::OpenSystemMenu(const QPoint &globalPosition)
{
    // popup returns at once and the menu stays open on its own, which is why CloseNestedPieces
    // hides it separately.
    if (Notifying() && !m_bEnded)
        m_pSystemMenu->popup(globalPosition);
}

// Gives 0 for a timer that was never set as well as for a stopped one. A running one reports the
// clamped interval, so a request for 5 ms reads back as 10.
int CQtDialogHost::ActiveTimerInterval(int id) const
{
    const auto found = m_timers.find(id);
    if (found == m_timers.end() || !found->second->isActive())
        return 0;
    return found->second->interval();
}

// Gives back the original bytes as long as the field shows the text made from them. A single byte
// FC, shown as ü, returns as that byte; once the field shows anything else, the shown text is
// converted instead.
std::string CQtDialogHost::FieldText(int id, const QString &shown) const
{
    const auto given = m_givenTexts.find(id);
    if (given != m_givenTexts.end() && given->second.first == shown)
        return given->second.second;
    return ToProcessText(shown);
}

std::string CQtDialogHost::GetControlText(int id) const
{
    // An unknown id yields a null widget, which fails each cast below and ends in an empty string.
    QWidget *widget = Control(id);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return FieldText(id, edit->text());
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return FieldText(id, combo->currentText());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return ToProcessText(button->text());
    if (auto *label = qobject_cast<QLabel *>(widget))
        return ToProcessText(label->text());
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return ToProcessText(box->title());
    return {};
}

void CQtDialogHost::SetControlText(int id, const std::string &text)
{
    QWidget *widget = Control(id);
    const QString value = FromProcessText(text);
    // Noted before the widget changes, because setText reports the change at once and the logic
    // may read the field back from inside that call.
    if (qobject_cast<QLineEdit *>(widget) != nullptr || qobject_cast<QComboBox *>(widget) != nullptr)
        m_givenTexts[id] = {value, text};
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText(value);
        // Show the beginning of a text that is longer than the box.
        edit->setCursorPosition(0);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // A plain list can only select an entry it has. The match ignores case, so "com1" selects
        // "COM1" and reads back as "COM1"; a text without a match clears the selection.
        if (combo->isEditable())
            combo->setEditText(value);
        else
            combo->setCurrentIndex(combo->findText(value, Qt::MatchFixedString));
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(value);
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(value);
    } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
        box->setTitle(value);
    }
}

// Uses the button states 0 unchecked, 1 checked and 2 indeterminate. Radio buttons give 0 or 1,
// and other controls 0.
int CQtDialogHost::GetCheck(int id) const
{
    QWidget *widget = Control(id);
    if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        switch (check->checkState()) {
        case Qt::Unchecked:
            return 0;
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        }
    }
    if (auto *radio = qobject_cast<QRadioButton *>(widget))
        return radio->isChecked() ? 1 : 0;
    return 0;
}

void CQtDialogHost::SetCheck(int id, int state)
{
    QWidget *widget = Control(id);
    if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        // Values above 2 count as the highest state, as with the button.
        check->setCheckState(state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked);
    } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        // Setting one radio button leaves the others of its group alone.
        radio->setChecked(state != 0);
    }
}

// -1 means either that nothing is selected or that the id is not a combo box.
int CQtDialogHost::GetCurSel(int id) const
{
    if (auto *combo = qobject_cast<QComboBox *>(Control(id)))
        return combo->currentIndex();
    return -1;
}

// Not reported as CBN_SELCHANGE, since activated is emitted only for the user's choice.
void CQtDialogHost::SetCurSel(int id, int index)
{
    if (auto *combo = qobject_cast<QComboBox *>(Control(id))) {
        // An index outside the list clears the selection (and the field).
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}

int CQtDialogHost::GetItemCount(int id) const
{
    if (auto *combo = qobject_cast<QComboBox *>(Control(id)))
        return combo->count();
    return 0;
}

std::string CQtDialogHost::GetItemText(int id, int index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(Control(id)); combo != nullptr && index >= 0 && index < combo->count())
        return ToProcessText(combo->itemText(index));
    return {};
}

void CQtDialogHost::EnableControl(int id, bool enable)
{
    if (QWidget *widget = Control(id))
        widget->setEnabled(enable);
}

// Asks relative to this window, so a control still counts as enabled while the window itself is
// disabled; a disabled parent in between does count.
bool CQtDialogHost::IsControlEnabled(int id) const
{
    QWidget *widget = Control(id);
    return widget != nullptr && widget->isEnabledTo(this);
}

void CQtDialogHost::SetControlToolTip(int id, const std::string &text)
{
    QWidget *widget = Control(id);
    if (widget == nullptr)
        return;
    // The widget's own tip is wrapped in markup and escaped, so the plain text is kept here for
    // GetControlToolTip.
    m_toolTips[id] = text;
    // Qt would take a text with markup in it for rich text: the program's
    // texts (a server's reply among them) are shown as they are.
    widget->setToolTip(text.empty() ? QString()
                                    : QStringLiteral("<p style='white-space:pre'>%1</p>")
                                          .arg(FromProcessText(text).toHtmlEscaped()));
}

std::string CQtDialogHost::GetControlToolTip(int id) const
{
    const auto found = m_toolTips.find(id);
    return found != m_toolTips.end() ? found->second : std::string();
}

void CQtDialogHost::ShowWindow(ShowCommand command)
{
    // Keeps a late call from bringing a destroyed dialog back on screen. Between EndDialog and
    // DestroyDialog the window can still be shown.
    if (m_bDestroyed)
        return;
    switch (command) {
    case ShowCommand::Hide:
        hide();
        break;
    case ShowCommand::Show:
        show();
        break;
    case ShowCommand::Restore:
        showNormal();
        break;
    case ShowCommand::Minimize:
        showMinimized();
        break;
    }
}

bool CQtDialogHost::IsWindowVisible() const
{
    return isVisible();
}

bool CQtDialogHost::IsIconic() const
{
    return isMinimized();
}

void CQtDialogHost::BringToFront()
{
    if (m_bDestroyed)
        return;
    raise();
    activateWindow();
}

// The first result wins; later calls are ignored. With no loop running yet, the stored result is
// what RunModalLoop returns at once.
void CQtDialogHost::EndDialog(int result)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    m_nResult = result;
    // Nested pieces run their own loops inside this one, so this dialog's loop cannot return until
    // theirs have. The ended flag is already set, which keeps new pieces from starting meanwhile.
    CloseNestedPieces();
    if (m_pLoop != nullptr)
        m_pLoop->exit(result);
}

int CQtDialogHost::SetTimer(int id, unsigned milliseconds)
{
    // 0 is the failure result, so it cannot serve as an id.
    if (id == 0 || m_bDestroyed)
        return 0;
    // The lookup adds a null entry on first use. Setting a known id again restarts its timer with
    // the new interval and does not connect it twice.
    QTimer *&timer = m_timers[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        // Once the dialog has ended its ticks are no longer delivered: its
        // destruction may already be letting go of what a tick would use.
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (Notifying() && !m_bEnded)
                m_logic.OnTimer(id);
        });
    }
    // 0 becomes 10, 250 stays 250, and 4000000000 becomes INT_MAX, which the cast to int needs.
    const unsigned interval = std::clamp<unsigned>(milliseconds, kShortestTimerInterval, INT_MAX);
    timer->start(static_cast<int>(interval));
    return id;
}

void CQtDialogHost::KillTimer(int id)
{
    const auto found = m_timers.find(id);
    // The timer object stays in the map for a later SetTimer and belongs to this window as its
    // parent.
    if (found != m_timers.end())
        found->second->stop();
}

// The dialog remains the caller's object. It is listed only while it runs, and an ended host does
// not start it at all.
void CQtDialogHost::RunNested(QDialog &dialog)
{
    if (m_bEnded)
        return;
    m_nested.emplace_back(&dialog);
    dialog.exec();
    ForgetNested(dialog);
}

void CQtDialogHost::ForgetNested(const QDialog &dialog)
{
    std::erase_if(m_nested, [&dialog](const QPointer<QDialog> &piece) { return piece == &dialog || piece.isNull(); });
}

void CQtDialogHost::CloseNestedPieces()
{
    if (m_pSystemMenu != nullptr && m_pSystemMenu->isVisible())
        m_pSystemMenu->hide();
    // Copied first: ending a piece lets its caller remove it from the list.
    const std::vector<QPointer<QDialog>> pieces = m_nested;
    for (const QPointer<QDialog> &piece : pieces) {
        if (piece.isNull())
            continue;
        // A child host must be ended by EndDialog, because reject() leads to the empty done() and
        // would leave it running. EndDialog also closes the child's own nested pieces, down to the
        // innermost.
        if (auto *child = dynamic_cast<CQtDialogHost *>(piece.data()))
            child->EndDialog(IDCANCEL);
        else
            piece->reject();
    }
}

void CQtDialogHost::MessageBox(const std::string &text)
{
    QMessageBox box(QMessageBox::Information, ProgramName(), FromProcessText(text), QMessageBox::Ok, this);
    // Keeps Qt from reading markup in the text as formatting.
    box.setTextFormat(Qt::PlainText);
    RunNested(box);
}

// Listed before DoModal, so that ending this dialog reaches the child even during its set-up. If
// this dialog has already ended, the child logic is not touched and the answer is IDCANCEL.
int CQtDialogHost::RunModal(IDialogLogic &child)
{
    if (m_bEnded)
        return IDCANCEL;
    CQtDialogHost childHost(child, this);
    m_nested.emplace_back(&childHost);
    const int result = childHost.DoModal();
    ForgetNested(childHost);
    return result;
}

bool CQtDialogHost::ShowAbout(const std::string &programPath, const std::string &second)
{
    CAboutBox box(FromProcessText(programPath), FromProcessText(second), this);
    RunNested(box);
    return true;
}

void CQtDialogHost::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier; without masking it, that key would not
    // count as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            if (Notifying())
                m_logic.OnCancelCommand(true);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            PressEnter();
            return;
        default:
            break;
        }
    }
    if (HandleSystemKey(*event)) {
        event->accept();
        return;
    }
    // Not QDialog's handling, which would end the dialog on its own.
    QWidget::keyPressEvent(event);
}

// Takes the key only when Alt is the sole modifier, so Ctrl+Alt+F4 passes through, and only if the
// template has a system menu. True means the key is used up.
bool CQtDialogHost::HandleSystemKey(const QKeyEvent &event)
{
    if (!IsBuilt() || !(m_pTemplate->style & resources::kSystemMenu) ||
        (event.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return false;
    if (event.key() == Qt::Key_Space) {
        OpenSystemMenu(mapToGlobal(QPoint(0, 0)));
        return true;
    }
    if (event.key() == Qt::Key_F4) {
        SystemCommand(SC_CLOSE);
        return true;
    }
    return false;
}

bool CQtDialogHost::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the key before the watched control sees it.
    if (event->type() == QEvent::KeyPress && HandleSystemKey(*static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CQtDialogHost::PressEnter()
{
    if (!Notifying())
        return;
    // A focused push button goes before the default button. click() emits clicked, so the command
    // takes the same path as a mouse click.
    if (auto *focused = qobject_cast<QPushButton *>(focusWidget()); focused != nullptr && focused->isEnabled()) {
        focused->click();
        return;
    }
    // A disabled default button makes Enter do nothing; OnOK is called directly only when the
    // template has no default button.
    if (QPushButton *defaultButton = m_widgets.DefaultButton()) {
        if (defaultButton->isEnabled())
            defaultButton->click();
        return;
    }
    m_logic.OnOK();
}

void CQtDialogHost::closeEvent(QCloseEvent *event)
{
    // The close box and Alt+F4 are a system command; the logic decides.
    event->ignore();
    // Ignoring the event first keeps the window open, so it remains if the logic does not end the
    // dialog.
    SystemCommand(SC_CLOSE);
}

void CQtDialogHost::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click on the window's background (labels and group boxes
    // included, as they let the mouse through) opens the system menu.
    if (event->reason() == QContextMenuEvent::Mouse && childAt(event->pos()) == nullptr) {
        event->accept();
        OpenSystemMenu(event->globalPos());
        return;
    }
    event->ignore();
}

// accept() and reject() both lead here. Left empty, they can neither hide the window nor set a
// result, so EndDialog keeps control of both.
void CQtDialogHost::done(int)
{
}
