// The program's own window logic behind the Qt host: real clicks, keys and
// the queue dialog reach the handlers and the profile file, with the node,
// the trace output and the paging server replaced.
#include "app/QuorvelDlg.h"
#include "gui/qt/ProgramIcon.h"
#include "gui/qt/QtDialogHost.h"
#include "resources/ResourceIds.h"
#include "settings/Profile.h"
#include "tests/support/FakeNodeAccess.h"
#include "tests/support/FakeTraceOutput.h"
#include "tests/support/NamedRows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// No paging server on this node.
class NoServerFactory : public IPagingServerFactory
{
public:
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override
    {
        // The result is REGDB_E_CLASSNOTREG, 0x80040154, the number the set-up test looks for in
        // the status line.
        server.reset();
        return REGDB_E_CLASSNOTREG;
    }
};

// Runs the action from the event loop, not at once. A modal dialog blocks its caller but spins a
// loop of its own, so the action has to be queued before the click or trigger that opens the
// dialog. It may capture the test's locals by reference, since it runs while that call is still
// waiting.
void Soon(std::function<void()> action)
{
    QTimer::singleShot(0, qApp, std::move(action));
}

class MainWindowOnQt : public testing::Test
{
protected:
    std::string ProgramPath() const { return m_directory.filePath(QStringLiteral("quorvel")).toStdString(); }
    // The window is given the program's path and the state directory but not this name, so the
    // tests also check that it arrives at this file by itself.
    std::string ProfilePath() const { return m_directory.filePath(QStringLiteral("quorvel.cfg")).toStdString(); }
    bool ProfileExists() const { return QFile::exists(QString::fromStdString(ProfilePath())); }

    // Opens the file anew for each question. The default "<missing>" tells a key that was never
    // written from one stored empty, which the EmptyNameTaken row depends on.
    std::string Stored(const std::string &section, const std::string &key) const
    {
        return CProfile(ProfilePath()).GetString(section, key, "<missing>");
    }

    // To be called before Open, so that the window finds the content when it sets itself up.
    void WriteProfile(const char *content) const
    {
        QFile file(QString::fromStdString(ProfilePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Meant to be called once in a test: a second call would replace the logic while the earlier
    // host still refers to it. The returned host belongs to the fixture and lives until TearDown.
    CQtDialogHost &Open(bool debug = false)
    {
        m_dlg = std::make_unique<CQuorvelDlg>(
            CQuorvelServices{m_node, m_trace, m_servers},
            CQuorvelStart{.programPath = ProgramPath(),
                          .debug = debug,
                          .stateDirectory = m_directory.path().toStdString()});
        m_host = std::make_unique<CQtDialogHost>(*m_dlg);
        m_host->InitDialog();
        m_host->ShowWindow(ShowCommand::Show);
        return *m_host;
    }

    // The host goes before the logic it refers to. It is null when a test stopped before Open, and
    // the quit test has already called DestroyDialog by the time this runs.
    void TearDown() override
    {
        if (m_host != nullptr)
            m_host->DestroyDialog();
        m_host.reset();
        m_dlg.reset();
    }

    // Null when the control is not a T, so the type asked for has to match what the host made for
    // that id.
    template <typename T>
    T *Widget(int id)
    {
        return qobject_cast<T *>(m_host->Control(id));
    }

    // The host keeps the command id in the action's data, so an entry is found without depending
    // on its caption or place. Null when the menu has no such command.
    QAction *MenuAction(unsigned command)
    {
        for (QAction *action : m_host->SystemMenu()->actions()) {
            if (!action->isSeparator() && action->data().toUInt() == command)
                return action;
        }
        return nullptr;
    }

    // Sends each character as the event's text with an unknown key code, so "ö" needs no key of
    // its own. The events go straight to the widget, and the field changes once per character, as
    // in real typing.
    static void TypeInto(QWidget *widget, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // The order matters: m_directory is built from m_temporary, and destruction runs backwards, so
    // the host goes first, then the logic, then the fakes, and the directory is removed last.
    QTemporaryDir m_temporary;
    QDir m_directory{m_temporary.path()};
    FakeNodeAccess m_node;
    FakeTraceOutput m_trace;
    NoServerFactory m_servers;
    std::unique_ptr<CQuorvelDlg> m_dlg;
    std::unique_ptr<CQtDialogHost> m_host;
};

TEST_F(MainWindowOnQt, SetUpFillsTheWindowAndWritesNothing)
{
    // No profile was written, so what follows are the program's defaults.
    CQtDialogHost &host = Open();
    EXPECT_EQ(host.GetControlText(IDC_QUEUE_NAME), "AlarmUserQueue1");
    // rfind with position 0 tests for a prefix; what the status line says after the error is left
    // open.
    EXPECT_EQ(host.GetControlText(IDC_STATUS).rfind("Norvicaster nicht gefunden (0x80040154) ", 0), 0u)
        << host.GetControlText(IDC_STATUS);
    for (int id : {IDC_USE_PRIORITY, IDC_SIGN_FIX_TO_NORV, IDC_SIGN_NORV_TO_FIX, IDC_SIGN_MODE_ACK})
        EXPECT_EQ(host.GetCheck(id), 1) << id;
    for (int id : {IDC_DIAGNOSE, IDC_TRANSFER_AREAS_A_TO_P, IDC_TRANSFER_GOING, IDC_ADD_NODE, IDC_ADD_TAG,
                   IDC_ADD_USER_TEXT1, IDC_ADD_USER_TEXT2, IDC_SIGN_MODE_DELETE})
        EXPECT_EQ(host.GetCheck(id), 0) << id;
    EXPECT_EQ(host.GetCurSel(IDC_CONDITION_TYPE), 0);
    EXPECT_FALSE(host.IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_TRUE(host.IsControlEnabled(IDC_SIGN_MODE_ACK));
    EXPECT_TRUE(host.IsControlEnabled(IDC_SIGN_MODE_DELETE));
    EXPECT_EQ(host.focusWidget(), host.Control(IDC_QUEUE_NAME));
    EXPECT_GT(host.ActiveTimerInterval(1), 0);
    EXPECT_FALSE(ProfileExists());
}

// Only what changed: a key another user's window set stays as it is.
TEST_F(MainWindowOnQt, ClickingACheckBoxWritesWhatChanged)
{
    Open();
    QTest::mouseClick(Widget<QCheckBox>(IDC_ADD_NODE), Qt::LeftButton);
    EXPECT_EQ(Stored("Messages", "AddNode"), "1");
    EXPECT_EQ(Stored("Messages", "ConditionType"), "<missing>");
    EXPECT_EQ(Stored("Signing", "SignFixToNorvMode"), "<missing>");
    EXPECT_EQ(Stored("Messages", "TxtComming"), "<missing>");
}

TEST_F(MainWindowOnQt, TypedTextsAreStoredTrimmedOrAsTyped)
{
    Open();
    TypeInto(Widget<QLineEdit>(IDC_TXT_COMMING), QStringLiteral("Störung "));
    TypeInto(Widget<QLineEdit>(IDC_TXT_LOLO), QStringLiteral("tief "));
    // The two fields differ: the space after "Störung" is cut before storing, the one after "tief"
    // is kept. The file holds UTF-8, where "ö" is C3 B6.
    EXPECT_EQ(Stored("Messages", "TxtComming"), "St\xc3\xb6rung");
    EXPECT_EQ(Stored("Messages", "TxtLoLo"), "tief ");
    // The box keeps what was typed.
    EXPECT_EQ(m_host->GetControlText(IDC_TXT_COMMING), "St\xc3\xb6rung ");
}

TEST_F(MainWindowOnQt, ChoosingAConditionEnablesItsText)
{
    Open();
    auto *list = Widget<QComboBox>(IDC_CONDITION_TYPE);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Stored("Messages", "ConditionType"), "1");
    EXPECT_TRUE(m_host->IsControlEnabled(IDC_CONDITION_TEXT));
    TypeInto(Widget<QLineEdit>(IDC_CONDITION_TEXT), QStringLiteral("A"));
    EXPECT_EQ(Stored("Messages", "ConditionText"), "A");
    // Going back to the first entry disables the text field but leaves the stored "A" alone, so
    // the text is not lost by switching the condition off.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(Stored("Messages", "ConditionType"), "0");
    EXPECT_FALSE(m_host->IsControlEnabled(IDC_CONDITION_TEXT));
    EXPECT_EQ(Stored("Messages", "ConditionText"), "A");
}

TEST_F(MainWindowOnQt, UncheckingTheFixAcknowledgementDisablesItsModes)
{
    Open();
    QTest::mouseClick(Widget<QRadioButton>(IDC_SIGN_MODE_DELETE), Qt::LeftButton);
    EXPECT_EQ(Stored("Signing", "SignFixToNorvMode"), "1");
    // The box starts checked, so one click clears it. Its modes are disabled, yet the stored mode
    // stays 1.
    QTest::mouseClick(Widget<QCheckBox>(IDC_SIGN_FIX_TO_NORV), Qt::LeftButton);
    EXPECT_EQ(Stored("Signing", "SignFixToNorv"), "0");
    EXPECT_FALSE(m_host->IsControlEnabled(IDC_SIGN_MODE_ACK));
    EXPECT_FALSE(m_host->IsControlEnabled(IDC_SIGN_MODE_DELETE));
    EXPECT_EQ(Stored("Signing", "SignFixToNorvMode"), "1");
}

TEST_F(MainWindowOnQt, EscAndEnterChangeNothing)
{
    Open();
    // A plain QDialog closes on Esc and presses its default button on Enter. The keypad's Enter is
    // a key of its own in Qt, Key_Enter beside Key_Return, so both are tried.
    QTest::keyClick(Widget<QLineEdit>(IDC_TXT_GOING), Qt::Key_Escape);
    QTest::keyClick(Widget<QLineEdit>(IDC_TXT_GOING), Qt::Key_Return);
    QTest::keyClick(Widget<QCheckBox>(IDC_ADD_TAG), Qt::Key_Escape);
    QTest::keyClick(Widget<QCheckBox>(IDC_ADD_TAG), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(m_host->isVisible());
    EXPECT_FALSE(m_host->IsEnded());
    EXPECT_EQ(m_host->GetCheck(IDC_ADD_TAG), 0);
    EXPECT_FALSE(ProfileExists());
}

TEST_F(MainWindowOnQt, CloseHidesAndPollingGoesOn)
{
    Open();
    // close() returns false because the window refuses the close event and merely hides.
    EXPECT_FALSE(m_host->close());
    EXPECT_FALSE(m_host->isVisible());
    EXPECT_FALSE(m_host->IsEnded());
    // Either of the two timers may be the one that carries the polling at this moment, hence the
    // sum.
    EXPECT_GT(m_host->ActiveTimerInterval(1) + m_host->ActiveTimerInterval(2), 0);
}

TEST_F(MainWindowOnQt, AboutGetsTheProgramPathWithExe)
{
    Open();
    QString shown;
    Soon([&] {
        QWidget *about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        for (QLabel *label : about->findChildren<QLabel *>())
            shown += label->text() + QLatin1Char('\n');
        // The box has to be closed here, as trigger() returns only after that.
        qobject_cast<QDialog *>(about)->accept();
    });
    MenuAction(IDM_ABOUTBOX)->trigger();
    EXPECT_TRUE(shown.contains(QString::fromStdString(ProgramPath()) + QStringLiteral(".EXE"))) << shown.toStdString();
}

TEST_F(MainWindowOnQt, DllVersionsInAnInformationBox)
{
    Open();
    // Set after Open, so the text must be fetched when the menu entry is chosen, not at set-up.
    m_node.dllVersions = "EDA.DLL\t7.0.1\nVDBA.DLL\t<nicht installiert>";
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Soon([&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Copied out while the box is open; the checks run after it has closed.
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    MenuAction(IDM_DLL_VERSIONS)->trigger();
    EXPECT_EQ(text, QStringLiteral("EDA.DLL\t7.0.1\nVDBA.DLL\t<nicht installiert>"));
    EXPECT_EQ(title, ProgramName());
    EXPECT_EQ(icon, QMessageBox::Information);
}

TEST_F(MainWindowOnQt, QuitEndsAndTheWindowsEndReleasesTheNode)
{
    Open();
    MenuAction(IDM_QUIT)->trigger();
    EXPECT_TRUE(m_host->IsEnded());
    // Quitting only marks the window as ended. The node is unloaded by the time the dialog is
    // destroyed, and exactly once.
    m_host->DestroyDialog();
    EXPECT_EQ(m_node.CallsStartingWith("Unload").size(), 1u);
}

TEST_F(MainWindowOnQt, CloseRequestFromOutsideEnds)
{
    Open();
    // Unlike close(), which hides the window, this request ends the dialog.
    m_host->RequestClose();
    EXPECT_TRUE(m_host->IsEnded());
}

// One pass through the queue dialog. A null `stored` means no profile file, a shownIndex of -1 a
// name that is not in the list, and `expected` is read only when `ok` is true.
struct QueueRow
{
    const char *name;
    const char *stored;
    int shownIndex;
    const char *shownText;
    // Typed into the field after it was cleared; nullptr types nothing.
    const char *typed;
    bool ok;
    const char *expected;
};

// Found by GoogleTest through the argument's namespace, so a failure shows the row's name instead
// of its bytes.
void PrintTo(const QueueRow &row, std::ostream *out)
{
    *out << row.name;
}

// The fixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class QueueChoice : public MainWindowOnQt, public testing::WithParamInterface<QueueRow>
{
};

TEST_P(QueueChoice, ShowsTheStoredNameAndTakesTheConfirmedOne)
{
    const QueueRow &row = GetParam();
    if (row.stored != nullptr)
        WriteProfile((std::string("[FIX]\r\nQueueName=") + row.stored + "\r\n").c_str());
    Open(true);
    // Neither a list index nor Qt's -1 for no selection, so an action that never ran fails the
    // check below.
    int shownIndex = -2;
    std::string shownText;
    Soon([&] {
        auto *dialog = dynamic_cast<CQtDialogHost *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *combo = qobject_cast<QComboBox *>(dialog->Control(IDC_QUEUE_COMBO));
        shownIndex = combo->currentIndex();
        shownText = combo->currentText().toStdString();
        // Null leaves the field alone, while "" still clears it and then types nothing, which is
        // how an empty name gets confirmed.
        if (row.typed != nullptr) {
            combo->lineEdit()->selectAll();
            QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
            QTest::keyClicks(combo->lineEdit(), QString::fromUtf8(row.typed));
        }
        QTest::mouseClick(qobject_cast<QPushButton *>(dialog->Control(row.ok ? IDOK : IDCANCEL)), Qt::LeftButton);
    });
    QTest::mouseClick(Widget<QPushButton>(IDC_CHOOSE_QUEUE), Qt::LeftButton);

    EXPECT_EQ(shownIndex, row.shownIndex);
    EXPECT_EQ(shownText, row.shownText);
    const std::string before = row.stored != nullptr ? row.stored : "AlarmUserQueue1";
    if (row.ok) {
        EXPECT_EQ(Stored("FIX", "QueueName"), row.expected);
        // Comparing the whole list also rules out a second call for the same choice.
        EXPECT_EQ(m_node.CallsStartingWith("SetAlarmQueue"),
                  std::vector<std::string>{std::string("SetAlarmQueue ") + row.expected});
        EXPECT_EQ(m_host->GetControlText(IDC_QUEUE_NAME), row.expected);
        const std::vector<std::string> printed = m_trace.Printed();
        EXPECT_NE(std::find(printed.begin(), printed.end(), std::string("FIX: Set MessageQueue=") + row.expected + "\n"),
                  printed.end());
    } else {
        // After Cancel the profile, the node and the main window must all be as before, although
        // "OTHER" was typed.
        EXPECT_EQ(Stored("FIX", "QueueName"), row.stored != nullptr ? row.stored : "<missing>");
        EXPECT_TRUE(m_node.CallsStartingWith("SetAlarmQueue").empty());
        EXPECT_EQ(m_host->GetControlText(IDC_QUEUE_NAME), before);
    }
    EXPECT_TRUE(m_host->isVisible());
}

// In LowerCaseSelectsTheItem the stored "alarmuserqueue1" matches item 0 regardless of case, and
// confirming it stores the list's spelling, "AlarmUserQueue1". "MYQUEUE" matches no item, so it
// stands in the field with index -1 and is taken as it is.
INSTANTIATE_TEST_SUITE_P(
    Dialog, QueueChoice,
    testing::Values(
        QueueRow{"StoredItemSelected", "AlarmUserQueue2", 1, "AlarmUserQueue2", nullptr, true,
                 "AlarmUserQueue2"},
        QueueRow{"UnknownNameInTheField", "MYQUEUE", -1, "MYQUEUE", nullptr, true, "MYQUEUE"},
        QueueRow{"LowerCaseSelectsTheItem", "alarmuserqueue1", 0, "AlarmUserQueue1", nullptr, true,
                 "AlarmUserQueue1"},
        QueueRow{"TypedNameTaken", nullptr, 0, "AlarmUserQueue1", "MYQUEUE", true, "MYQUEUE"},
        QueueRow{"EmptyNameTaken", nullptr, 0, "AlarmUserQueue1", "", true, ""},
        QueueRow{"CancelAfterTyping", "AlarmUserQueue2", 1, "AlarmUserQueue2", "OTHER", false, ""}),
    named_rows::RowName());

TEST_F(MainWindowOnQt, AfterAQueueWasChosenTheTextsShowAsStored)
{
    Open();
    TypeInto(Widget<QLineEdit>(IDC_TXT_COMMING), QStringLiteral("Alarm "));
    Soon([&] {
        auto *dialog = dynamic_cast<CQtDialogHost *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(qobject_cast<QPushButton *>(dialog->Control(IDOK)), Qt::LeftButton);
    });
    QTest::mouseClick(Widget<QPushButton>(IDC_CHOOSE_QUEUE), Qt::LeftButton);
    // Typing alone left "Alarm " in the box and "Alarm" in the file. Confirming the queue dialog
    // fills the box from the stored value, so the space disappears.
    EXPECT_EQ(m_host->GetControlText(IDC_TXT_COMMING), "Alarm");
    EXPECT_EQ(Stored("Messages", "TxtComming"), "Alarm");
}

} // namespace
