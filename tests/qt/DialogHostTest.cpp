// The Qt dialog host as the window logic meets it: notifications from real
// input, the keys and the close box, the system menu, timers, the modal
// pieces and the end of a dialog.
#include "gui/qt/ProgramIcon.h"
#include "gui/qt/QtDialogHost.h"
#include "resources/ResourceIds.h"
#include "tests/qt/RecordingLogic.h"
#include "tests/support/NamedRows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

const std::string kClicked = std::to_string(BN_CLICKED);
const std::string kChanged = std::to_string(EN_CHANGE);

// Builds the log entry expected for a control notification, for example "command 5 0" for control
// 5 and code 0. Entries are compared as whole strings, so this format has to match what the
// recording logic writes.
std::string Command(int id, int code)
{
    return "command " + std::to_string(id) + " " + std::to_string(code);
}

// Runs action as soon as the next (nested) event loop runs.
void Soon(std::function<void()> action)
{
    // Call this before the blocking call it is meant for, such as RunModal or MessageBox: the zero
    // timer only fires once that call runs its event loop. Lambdas may capture locals by reference
    // because the test function is still waiting inside the call when they run.
    QTimer::singleShot(0, qApp, std::move(action));
}

// Starts each test with the main dialog initialised and shown and with an empty call log, so that
// m_calls holds only what the test itself caused.
class MainWindowHost : public testing::Test
{
protected:
    MainWindowHost() : m_logic(IDD_QUORVEL_DIALOG), m_host(m_logic)
    {
        m_host.InitDialog();
        m_host.ShowWindow(ShowCommand::Show);
        m_logic.m_calls.clear();
    }

    // Gives null when the control is of another Qt class, so T has to match the control's kind in
    // the template.
    template <typename T>
    T *Widget(int id)
    {
        return qobject_cast<T *>(m_host.Control(id));
    }

    // Finds an entry by the command number stored in its data. Separators are skipped because an
    // action without data reads as number 0. Gives null when no entry has the command.
    QAction *MenuAction(unsigned command)
    {
        for (QAction *action : m_host.SystemMenu()->actions()) {
            if (!action->isSeparator() && action->data().toUInt() == command)
                return action;
        }
        return nullptr;
    }

    // The logic is declared before the host, so it is constructed first and destroyed last. The
    // host is built on it and must not outlive it.
    CRecordingLogic m_logic;
    CQtDialogHost m_host;
};

// Uses a logic and host of its own, because the fixture has already shown its window and cleared
// its log. InitDialog attaches before it initialises, and leaves the window hidden until
// ShowWindow or the modal loop shows it.
TEST_F(MainWindowHost, SetUpAttachesThenInitialisesAndFocusesTheFirstTabStop)
{
    CRecordingLogic logic(IDD_QUORVEL_DIALOG);
    CQtDialogHost host(logic);
    ASSERT_TRUE(host.InitDialog());
    EXPECT_EQ(logic.m_calls, (std::vector<std::string>{"attach", "init"}));
    EXPECT_EQ(logic.m_pHost, &host);
    EXPECT_EQ(host.focusWidget(), host.Control(IDC_QUEUE_NAME));
    EXPECT_FALSE(host.isVisible());
}

// One entry is expected for each input, in input order. The two typed letters give two EN_CHANGE
// entries, since every keystroke is a change of its own.
TEST_F(MainWindowHost, UserInputReachesTheLogicAsCommands)
{
    QTest::mouseClick(Widget<QCheckBox>(IDC_ADD_NODE), Qt::LeftButton);
    EXPECT_EQ(m_host.GetCheck(IDC_ADD_NODE), 1);
    QTest::mouseClick(Widget<QRadioButton>(IDC_SIGN_MODE_DELETE), Qt::LeftButton);
    QTest::mouseClick(Widget<QPushButton>(IDC_CHOOSE_QUEUE), Qt::LeftButton);
    QTest::keyClicks(Widget<QLineEdit>(IDC_TXT_COMMING), "ab");
    // The list starts without a selection (-1), so a single Down key lands on item 0.
    Widget<QComboBox>(IDC_CONDITION_TYPE)->setFocus();
    QTest::keyClick(Widget<QComboBox>(IDC_CONDITION_TYPE), Qt::Key_Down);

    EXPECT_EQ(m_logic.m_calls, (std::vector<std::string>{
                                   Command(IDC_ADD_NODE, BN_CLICKED),
                                   Command(IDC_SIGN_MODE_DELETE, BN_CLICKED),
                                   Command(IDC_CHOOSE_QUEUE, BN_CLICKED),
                                   Command(IDC_TXT_COMMING, EN_CHANGE),
                                   Command(IDC_TXT_COMMING, EN_CHANGE),
                                   Command(IDC_CONDITION_TYPE, CBN_SELCHANGE),
                               }));
    EXPECT_EQ(m_host.GetControlText(IDC_TXT_COMMING), "ab");
    EXPECT_EQ(m_host.GetCurSel(IDC_CONDITION_TYPE), 0);
}

TEST_F(MainWindowHost, UmlautsTypedArriveAsUtf8)
{
    QLineEdit *edit = Widget<QLineEdit>(IDC_TXT_HI);
    // Each character travels as the event's text with an unknown key code, so the result does not
    // depend on how a key code maps to ü or ß.
    for (const QChar c : QStringLiteral("Grüß"))
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // The two umlaut characters take two bytes each, so the text has six bytes, but the logic is
    // told once per typed character, four times in all.
    EXPECT_EQ(m_host.GetControlText(IDC_TXT_HI), "Gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(m_logic.CountOf(Command(IDC_TXT_HI, EN_CHANGE)), 4);
}

TEST_F(MainWindowHost, ProgramChangesNotifyOnlyWhereTheControlWould)
{
    // Check state and selection set by the program stay quiet; a text set
    // into an edit box is reported, as the edit control does.
    m_host.SetCheck(IDC_ADD_TAG, 1);
    m_host.SetCheck(IDC_SIGN_MODE_ACK, 1);
    m_host.SetCurSel(IDC_CONDITION_TYPE, 3);
    m_host.SetControlText(IDC_TXT_LO, "x");
    EXPECT_EQ(m_logic.m_calls, (std::vector<std::string>{Command(IDC_TXT_LO, EN_CHANGE)}));
    EXPECT_EQ(m_host.GetCheck(IDC_ADD_TAG), 1);
    EXPECT_EQ(m_host.GetCurSel(IDC_CONDITION_TYPE), 3);
    // The text of a drop-down list is the text of its selected item, here item 3.
    EXPECT_EQ(m_host.GetControlText(IDC_CONDITION_TYPE), "Meldungen nur weiterleiten wenn    User Text 1 <>");
}

// The program can set state 2, but clicking leads out of it: the sequence is 2, then 1, then 0.
TEST_F(MainWindowHost, CheckBoxKeepsAThirdStateUntilClicked)
{
    m_host.SetCheck(IDC_ADD_TAG, 2);
    EXPECT_EQ(m_host.GetCheck(IDC_ADD_TAG), 2);
    QTest::mouseClick(Widget<QCheckBox>(IDC_ADD_TAG), Qt::LeftButton);
    EXPECT_EQ(m_host.GetCheck(IDC_ADD_TAG), 1);
    QTest::mouseClick(Widget<QCheckBox>(IDC_ADD_TAG), Qt::LeftButton);
    EXPECT_EQ(m_host.GetCheck(IDC_ADD_TAG), 0);
}

// Qt does not let the checked button of an exclusive group be unchecked directly, so showing none
// needs care in the host. After that the group must still be exclusive for clicks and arrow keys.
TEST_F(MainWindowHost, RadioGroupMayShowNoneAndAClickChecksOnlyOne)
{
    m_host.SetCheck(IDC_SIGN_MODE_ACK, 0);
    m_host.SetCheck(IDC_SIGN_MODE_DELETE, 0);
    EXPECT_EQ(m_host.GetCheck(IDC_SIGN_MODE_ACK) + m_host.GetCheck(IDC_SIGN_MODE_DELETE), 0);

    QTest::mouseClick(Widget<QRadioButton>(IDC_SIGN_MODE_ACK), Qt::LeftButton);
    EXPECT_EQ(m_host.GetCheck(IDC_SIGN_MODE_ACK), 1);
    QTest::mouseClick(Widget<QRadioButton>(IDC_SIGN_MODE_DELETE), Qt::LeftButton);
    EXPECT_EQ(m_host.GetCheck(IDC_SIGN_MODE_ACK), 0);
    EXPECT_EQ(m_host.GetCheck(IDC_SIGN_MODE_DELETE), 1);
    // Clicking the checked one leaves it checked.
    QTest::mouseClick(Widget<QRadioButton>(IDC_SIGN_MODE_DELETE), Qt::LeftButton);
    EXPECT_EQ(m_host.GetCheck(IDC_SIGN_MODE_DELETE), 1);
    // The arrow keys move within the group.
    Widget<QRadioButton>(IDC_SIGN_MODE_DELETE)->setFocus();
    QTest::keyClick(Widget<QRadioButton>(IDC_SIGN_MODE_DELETE), Qt::Key_Up);
    EXPECT_EQ(m_host.GetCheck(IDC_SIGN_MODE_ACK), 1);
    EXPECT_EQ(m_host.GetCheck(IDC_SIGN_MODE_DELETE), 0);
    // Moving with the arrow key is reported like a click, so the two entries are the mouse click
    // and the Key_Up.
    EXPECT_EQ(m_logic.CountOf(Command(IDC_SIGN_MODE_ACK, BN_CLICKED)), 2);
}

// The list has five items, 0 to 4, so 7 is out of range. A valid selection is set before each
// attempt, otherwise -1 would prove nothing, as the list also starts with it.
TEST_F(MainWindowHost, SelectionOutsideTheListClearsIt)
{
    m_host.SetCurSel(IDC_CONDITION_TYPE, 2);
    m_host.SetCurSel(IDC_CONDITION_TYPE, 7);
    EXPECT_EQ(m_host.GetCurSel(IDC_CONDITION_TYPE), -1);
    m_host.SetCurSel(IDC_CONDITION_TYPE, 1);
    m_host.SetCurSel(IDC_CONDITION_TYPE, -1);
    EXPECT_EQ(m_host.GetCurSel(IDC_CONDITION_TYPE), -1);
    // Index 5 is one past the last item and gives an empty text.
    EXPECT_EQ(m_host.GetItemText(IDC_CONDITION_TYPE, 5), "");
}

TEST_F(MainWindowHost, EnablingIsPerControl)
{
    m_host.EnableControl(IDC_CONDITION_TEXT, false);
    EXPECT_FALSE(m_host.IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_FALSE(Widget<QLineEdit>(IDC_CONDITION_TEXT)->isEnabled());
    EXPECT_TRUE(m_host.IsControlEnabled(IDC_TXT_LO));
    m_host.EnableControl(IDC_CONDITION_TEXT, true);
    EXPECT_TRUE(m_host.IsControlEnabled(IDC_CONDITION_TEXT));
    // A number that belongs to no control counts as not enabled.
    EXPECT_FALSE(m_host.IsControlEnabled(4711));
}

// Esc is logged as "cancel key", which is distinct from the plain "cancel" that RequestClose leads
// to. Return and the keypad's Enter both mean OK, even with the key sent to a check box. The host
// only reports these keys; it is the logic that decides whether the dialog ends, and here it does
// not.
TEST_F(MainWindowHost, EscIsACancelFromAKeyPressAndEnterIsOk)
{
    QTest::keyClick(Widget<QLineEdit>(IDC_TXT_GOING), Qt::Key_Escape);
    QTest::keyClick(Widget<QLineEdit>(IDC_TXT_GOING), Qt::Key_Return);
    QTest::keyClick(Widget<QCheckBox>(IDC_DIAGNOSE), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(m_logic.m_calls, (std::vector<std::string>{"cancel key", "ok", "ok"}));
    EXPECT_FALSE(m_host.IsEnded());
    EXPECT_TRUE(m_host.isVisible());
}

// The log holds the button's own command and no "ok", so a focused button takes precedence over
// the dialog's default action.
TEST_F(MainWindowHost, EnterOnAFocusedButtonPressesThatButton)
{
    Widget<QPushButton>(IDC_CHOOSE_QUEUE)->setFocus();
    QTest::keyClick(Widget<QPushButton>(IDC_CHOOSE_QUEUE), Qt::Key_Return);
    EXPECT_EQ(m_logic.m_calls, (std::vector<std::string>{Command(IDC_CHOOSE_QUEUE, BN_CLICKED)}));
}

TEST_F(MainWindowHost, CloseBoxIsTheCloseSystemCommand)
{
    // close() returns false because the host refuses the close event and passes the request to the
    // logic as SC_CLOSE.
    EXPECT_FALSE(m_host.close());
    EXPECT_EQ(m_logic.m_calls, (std::vector<std::string>{"syscommand " + std::to_string(SC_CLOSE)}));
    // The logic hid the window; nothing ended.
    EXPECT_FALSE(m_host.isVisible());
    EXPECT_FALSE(m_host.IsEnded());
}

// The key event goes straight to the widget and past any window manager, so the host itself has to
// turn Alt+F4 into the system command.
TEST_F(MainWindowHost, AltF4IsTheCloseSystemCommand)
{
    QTest::keyClick(Widget<QLineEdit>(IDC_TXT_LO), Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(m_logic.CountOf("syscommand " + std::to_string(SC_CLOSE)), 1);
    EXPECT_FALSE(m_host.isVisible());
}

TEST_F(MainWindowHost, SystemMenuEndsWithTheProgramsOwnCommands)
{
    const QList<QAction *> actions = m_host.SystemMenu()->actions();
    // Has to be an ASSERT: with fewer than five entries, end() - 5 below would point before the
    // start of the list.
    ASSERT_GE(actions.size(), 5);
    std::vector<std::string> tail;
    // Each separator becomes "-" and each other entry its text and command number, so one
    // comparison covers order, text and number.
    for (auto it = actions.end() - 5; it != actions.end(); ++it)
        tail.push_back((*it)->isSeparator() ? "-" : (*it)->text().toStdString() + " " +
                                                        std::to_string((*it)->data().toUInt()));
    EXPECT_EQ(tail, (std::vector<std::string>{"-", "&Info über Quorvel... 16", "&FIX DLL Versionen... 48", "-",
                                              "&Quorvel beenden 32"}));
    // Before them: restore, minimise and close.
    EXPECT_NE(MenuAction(SC_RESTORE), nullptr);
    EXPECT_NE(MenuAction(SC_MINIMIZE), nullptr);
    EXPECT_NE(MenuAction(SC_CLOSE), nullptr);
}

// SC_CLOSE only hides the window, and IDM_QUIT is still delivered while it is hidden. Quit comes
// last because it ends the dialog, after which no further command could be expected to arrive.
TEST_F(MainWindowHost, SystemMenuCommandsGoToTheLogic)
{
    MenuAction(IDM_ABOUTBOX)->trigger();
    MenuAction(IDM_DLL_VERSIONS)->trigger();
    MenuAction(SC_CLOSE)->trigger();
    EXPECT_FALSE(m_host.isVisible());
    MenuAction(IDM_QUIT)->trigger();
    EXPECT_EQ(m_logic.m_calls, (std::vector<std::string>{"syscommand 16", "syscommand 48",
                                                         "syscommand " + std::to_string(SC_CLOSE),
                                                         "syscommand 32"}));
    EXPECT_TRUE(m_host.IsEnded());
}

// Both commands are logged by the logic and also change the window's state, which is why the log
// and IsIconic are checked together.
TEST_F(MainWindowHost, MinimiseAndRestoreFromTheSystemMenu)
{
    MenuAction(SC_MINIMIZE)->trigger();
    EXPECT_TRUE(m_host.IsIconic());
    MenuAction(SC_RESTORE)->trigger();
    EXPECT_FALSE(m_host.IsIconic());
    EXPECT_EQ(m_logic.m_calls, (std::vector<std::string>{"syscommand " + std::to_string(SC_MINIMIZE),
                                                         "syscommand " + std::to_string(SC_RESTORE)}));
}

TEST_F(MainWindowHost, RightClickOnTheBackgroundOpensTheSystemMenu)
{
    // Sends a context menu event and tells whether the menu opened. The menu must open without
    // blocking, because its visibility is read as soon as sendEvent returns. Hiding it afterwards
    // lets the next case start with a closed menu.
    auto rightClick = [this](QWidget *target, QPoint position) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, target->mapToGlobal(position));
        QApplication::sendEvent(target, &event);
        const bool open = m_host.SystemMenu()->isVisible();
        m_host.SystemMenu()->hide();
        return open;
    };
    EXPECT_TRUE(rightClick(&m_host, QPoint(2, 2)));
    // A label lets the click through to the window.
    QWidget *statusLabel = m_host.ItemWidget(4);
    // The event is given to the host at the label's centre, the way it arrives once the label has
    // passed it on.
    EXPECT_TRUE(rightClick(&m_host, statusLabel->geometry().center()));
    // On a control it is the control's click.
    EXPECT_FALSE(rightClick(m_host.Control(IDC_ADD_NODE), QPoint(3, 3)));
}

TEST_F(MainWindowHost, AltSpaceOpensTheSystemMenu)
{
    m_host.activateWindow();
    QTest::keyClick(Widget<QLineEdit>(IDC_TXT_LO), Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(m_host.SystemMenu()->isVisible());
    // An open popup would otherwise stay behind and take input meant for something else.
    m_host.SystemMenu()->hide();
}

// SetTimer returns the timer's number, or 0 when it refuses, and ActiveTimerInterval gives 0 for a
// timer that is not running.
TEST_F(MainWindowHost, TimersTickUntilKilled)
{
    ASSERT_EQ(m_host.SetTimer(1, 100), 1);
    EXPECT_EQ(m_host.ActiveTimerInterval(1), 100);
    // Waits for at least two ticks with a generous limit, since the exact number within a given
    // time depends on the machine's load.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_logic.CountOf("timer 1") >= 2; }, 5000));
    // The same number replaces the running timer.
    EXPECT_EQ(m_host.SetTimer(1, 1000), 1);
    EXPECT_EQ(m_host.ActiveTimerInterval(1), 1000);
    m_host.KillTimer(1);
    EXPECT_EQ(m_host.ActiveTimerInterval(1), 0);
    // Number 0 cannot be a timer, because 0 is the return value for a refusal.
    EXPECT_EQ(m_host.SetTimer(0, 100), 0);
    // Too short an interval is made the shortest one.
    EXPECT_EQ(m_host.SetTimer(2, 0), 2);
    EXPECT_EQ(m_host.ActiveTimerInterval(2), 10);
}

TEST_F(MainWindowHost, NoTickReachesTheLogicOnceTheDialogEnded)
{
    m_host.SetTimer(1, 10);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_logic.CountOf("timer 1") >= 1; }, 5000));
    m_host.EndDialog(IDCANCEL);
    // The count is taken after EndDialog, as more than one tick may have arrived by then. Only its
    // staying the same matters.
    const int ticks = m_logic.CountOf("timer 1");
    bool witnessed = false;
    // The witness fires after 100 ms, ten times the timer's interval. Once it has, the event loop
    // has run long enough for a surviving timer to show itself.
    QTimer::singleShot(100, qApp, [&witnessed] { witnessed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&witnessed] { return witnessed; }, 5000));
    EXPECT_EQ(m_logic.CountOf("timer 1"), ticks);
}

TEST_F(MainWindowHost, MessageBoxIsInformationTitledWithTheProgramsName)
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool timerTicked = false;
    m_host.SetTimer(1, 10);
    // MessageBox blocks until the box is closed, so this action both inspects the box and presses
    // OK. The values are copied out before the click, because the box may be gone once MessageBox
    // returns.
    Soon([&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // The poll timer keeps ticking while the box is open.
        timerTicked = QTest::qWaitFor([this] { return m_logic.CountOf("timer 1") > 0; }, 5000);
        box->button(QMessageBox::Ok)->click();
    });
    // The tab and the tags must come back unchanged from the box's text.
    m_host.MessageBox("EDA.DLL\t7.0\n<b>not bold</b>");
    EXPECT_EQ(title, ProgramName());
    EXPECT_EQ(text, QStringLiteral("EDA.DLL\t7.0\n<b>not bold</b>"));
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_TRUE(timerTicked);
}

// ShowAbout blocks as well, so the queued action looks through the labels and then accepts the
// dialog. A hit in any label is enough, whichever one holds the path.
TEST_F(MainWindowHost, AboutDisplayShowsTheProgramPathItWasGiven)
{
    bool shown = false;
    Soon([&] {
        QWidget *about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        for (QLabel *label : about->findChildren<QLabel *>())
            shown = shown || label->text().contains(QStringLiteral("/opt/q/quorvel.EXE"));
        qobject_cast<QDialog *>(about)->accept();
    });
    EXPECT_TRUE(m_host.ShowAbout("/opt/q/quorvel.EXE", ""));
    EXPECT_TRUE(shown);
}

// RunModal builds, shows and takes down the child itself, so its return value and the child's log
// are all that remain to check afterwards.
TEST_F(MainWindowHost, QueueDialogRunsModallyAndReturnsOk)
{
    CRecordingLogic child(IDD_QUEUE_DIALOG);
    bool mainBlocked = false;
    Soon([&] {
        auto *dialog = dynamic_cast<CQtDialogHost *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        mainBlocked = QApplication::activeModalWidget() != &m_host;
        auto *combo = qobject_cast<QComboBox *>(dialog->Control(IDC_QUEUE_COMBO));
        QTest::keyClicks(combo->lineEdit(), "MYQUEUE");
        QTest::mouseClick(qobject_cast<QPushButton *>(dialog->Control(IDOK)), Qt::LeftButton);
    });
    EXPECT_EQ(m_host.RunModal(child), IDOK);
    EXPECT_TRUE(mainBlocked);
    // One edit notification for each of the seven letters of MYQUEUE.
    EXPECT_EQ(child.CountOf(Command(IDC_QUEUE_COMBO, CBN_EDITCHANGE)), 7);
    // The child is already detached when RunModal returns, so its logic may go out of scope after
    // it.
    EXPECT_EQ(child.m_calls.back(), "detach");
    EXPECT_EQ(child.CountOf("ok"), 1);
    // Nothing that happens in the child reaches the main window's logic.
    EXPECT_TRUE(m_logic.m_calls.empty());
}

// One way of leaving the queue dialog without OK: a name for the test output and the action that
// performs it.
struct EndingRow
{
    const char *name;
    std::function<void(CQtDialogHost &)> end;
};

// googletest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the std::function.
void PrintTo(const EndingRow &row, std::ostream *out)
{
    *out << row.name;
}

// Joins the shown main window, which runs the child dialog, with one row per way of ending it.
class QueueDialogEnding : public MainWindowHost, public testing::WithParamInterface<EndingRow>
{
};

// The action runs inside the child's modal loop and has to end it, or RunModal would not return.
// Each way gives IDCANCEL, and the child's logic never sees an "ok".
TEST_P(QueueDialogEnding, CancelsWithoutOk)
{
    CRecordingLogic child(IDD_QUEUE_DIALOG);
    Soon([&] {
        auto *dialog = dynamic_cast<CQtDialogHost *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        GetParam().end(*dialog);
    });
    EXPECT_EQ(m_host.RunModal(child), IDCANCEL);
    EXPECT_EQ(child.CountOf("ok"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QueueDialogEnding,
    testing::Values(EndingRow{"Abbrechen",
                              [](CQtDialogHost &dialog) {
                                  QTest::mouseClick(qobject_cast<QPushButton *>(dialog.Control(IDCANCEL)),
                                                    Qt::LeftButton);
                              }},
                    EndingRow{"Esc",
                              [](CQtDialogHost &dialog) {
                                  QTest::keyClick(dialog.Control(IDC_QUEUE_COMBO), Qt::Key_Escape);
                              }},
                    EndingRow{"CloseBox", [](CQtDialogHost &dialog) { dialog.close(); }}),
    named_rows::RowName());

// Return typed in the combo box's inner edit field has to reach the dialog as OK and not stop at
// the combo box.
TEST_F(MainWindowHost, EnterInTheQueueFieldIsOk)
{
    CRecordingLogic child(IDD_QUEUE_DIALOG);
    Soon([&] {
        auto *dialog = dynamic_cast<CQtDialogHost *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *combo = qobject_cast<QComboBox *>(dialog->Control(IDC_QUEUE_COMBO));
        combo->setFocus();
        QTest::keyClicks(combo->lineEdit(), "Q9");
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(m_host.RunModal(child), IDOK);
    // Nothing typed is added to the list.
    EXPECT_EQ(child.CountOf("ok"), 1);
}

// The close request goes to the main window while the child's loop is running. Ending the main
// window must also end the child with IDCANCEL, or RunModal would wait for input that never comes.
TEST_F(MainWindowHost, EndingTheMainWindowEndsAnOpenQueueDialog)
{
    CRecordingLogic child(IDD_QUEUE_DIALOG);
    Soon([&] { m_host.RequestClose(); });
    EXPECT_EQ(m_host.RunModal(child), IDCANCEL);
    EXPECT_TRUE(m_host.IsEnded());
    EXPECT_EQ(m_logic.m_calls, (std::vector<std::string>{"cancel"}));
    // The main dialog has already ended, so its loop returns the stored result at once instead of
    // waiting.
    EXPECT_EQ(m_host.RunModalLoop(false), IDCANCEL);
}

// Nobody presses OK here, so MessageBox returns only because EndDialog closes the open box.
TEST_F(MainWindowHost, EndingTheMainWindowClosesAnOpenMessageBox)
{
    Soon([&] { m_host.EndDialog(IDCANCEL); });
    m_host.MessageBox("Versionen");
    EXPECT_TRUE(m_host.IsEnded());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(DialogHostLife, ModalLoopShowsTheWindowWhenIdleUnlessHidden)
{
    for (const bool show : {true, false}) {
        CRecordingLogic logic(IDD_QUORVEL_DIALOG);
        CQtDialogHost host(logic);
        host.InitDialog();
        // Starts as the opposite of the expected value, so the test fails if the inner action
        // never runs.
        bool visibleInLoop = !show;
        // The second timer is queued from within the first, which puts the check one round later
        // and gives the loop time to become idle and show the window. The 7 is an arbitrary result
        // that must come through RunModalLoop unchanged.
        Soon([&] { QTimer::singleShot(0, qApp, [&] { visibleInLoop = host.isVisible(); host.EndDialog(7); }); });
        EXPECT_EQ(host.RunModalLoop(show), 7);
        EXPECT_EQ(visibleInLoop, show);
    }
}

// Follows the whole life of a dialog: set up, shown, ended, destroyed. The timer is left running
// on purpose, because DestroyDialog has to stop it.
TEST(DialogHostLife, DestructionTellsTheLogicStopsTimersAndDetaches)
{
    CRecordingLogic logic(IDD_QUORVEL_DIALOG);
    CQtDialogHost host(logic);
    host.InitDialog();
    host.ShowWindow(ShowCommand::Show);
    host.SetTimer(1, 10);
    Soon([&] { host.EndDialog(IDCANCEL); });
    EXPECT_EQ(host.RunModalLoop(false), IDCANCEL);
    host.DestroyDialog();
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(host.ActiveTimerInterval(1), 0);
    // Only the last two entries are compared, since the number of timer entries before them varies
    // from run to run.
    const std::vector<std::string> tail(logic.m_calls.end() - 2, logic.m_calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"destroy", "detach"}));
    EXPECT_EQ(logic.m_pHost, nullptr);
    // After destruction nothing more reaches the logic.
    host.RequestClose();
    // The logic has been detached and m_pHost is null, so a late command has to be dropped by the
    // host.
    host.SystemCommand(SC_CLOSE);
    EXPECT_EQ(logic.m_calls.back(), "detach");
}

TEST(DialogHostLife, EndedInSetUpTheLoopDoesNotRun)
{
    CRecordingLogic logic(IDD_QUORVEL_DIALOG);
    // Ends the dialog while InitDialog is still running. Nothing ends it later, so RunModalLoop
    // would hang if it did not notice this before starting.
    logic.m_onInit = [](IDialogHost &host) { host.EndDialog(IDCANCEL); };
    CQtDialogHost host(logic);
    host.InitDialog();
    EXPECT_EQ(host.RunModalLoop(true), IDCANCEL);
}

TEST(DialogHostLife, WindowCommandsShowHideMinimiseAndRestore)
{
    CRecordingLogic logic(IDD_QUORVEL_DIALOG);
    CQtDialogHost host(logic);
    host.InitDialog();
    EXPECT_FALSE(host.IsWindowVisible());
    host.ShowWindow(ShowCommand::Show);
    EXPECT_TRUE(host.IsWindowVisible());
    host.ShowWindow(ShowCommand::Minimize);
    EXPECT_TRUE(host.IsIconic());
    host.ShowWindow(ShowCommand::Hide);
    EXPECT_FALSE(host.IsWindowVisible());
    // Restore undoes both states at once: the window was minimised first and then hidden, and
    // comes back visible and not minimised.
    host.ShowWindow(ShowCommand::Restore);
    EXPECT_TRUE(host.IsWindowVisible());
    EXPECT_FALSE(host.IsIconic());
    host.BringToFront();
}

} // namespace
