// The dialog-host cases (tests/app/DialogHostContractCases.h) against the
// fake host and the Qt host.
#include "gui/qt/QtDialogHost.h"
#include "tests/app/DialogHostContractCases.h"
#include "tests/qt/RecordingLogic.h"
#include "tests/support/FakeDialogHost.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// The fake host, driven by its own user actions and manual clock.
class FakeHostDriver
{
public:
    static constexpr int kThirdCheckState = 2;

    explicit FakeHostDriver(CRecordingLogic &logic) : m_host(logic.TemplateId())
    {
        m_host.Open(logic);
    }

    IDialogHost &Host() { return m_host; }
    void Click(int id) { m_host.Click(id); }
    void Type(int id, const std::string &text) { m_host.Type(id, text); }
    void Select(int id, int index) { m_host.Select(id, index); }
    // Lets the given time pass on the host's clock.
    void Wait(int milliseconds) { m_host.Advance(milliseconds); }

private:
    FakeDialogHost m_host;
};

// The Qt host, driven with real mouse and key events.
class QtHostDriver
{
public:
    static constexpr int kThirdCheckState = 2;

    explicit QtHostDriver(CRecordingLogic &logic) : m_host(logic)
    {
        m_host.InitDialog();
        m_host.ShowWindow(ShowCommand::Show);
    }

    IDialogHost &Host() { return m_host; }

    void Click(int id) { QTest::mouseClick(m_host.Control(id), Qt::LeftButton); }

    // Replaces the field's text as a user does: select everything, type.
    void Type(int id, const std::string &text)
    {
        QLineEdit *edit = qobject_cast<QLineEdit *>(m_host.Control(id));
        if (auto *combo = qobject_cast<QComboBox *>(m_host.Control(id)))
            edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr) << "no field to type into: " << id;
        edit->setFocus();
        edit->selectAll();
        if (text.empty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, QString::fromStdString(text));
    }

    // Chooses an item with the arrow keys, as a user does in a closed list.
    void Select(int id, int index)
    {
        auto *combo = qobject_cast<QComboBox *>(m_host.Control(id));
        ASSERT_NE(combo, nullptr) << "no list: " << id;
        combo->setFocus();
        QWidget *keys =
            combo->lineEdit() != nullptr ? static_cast<QWidget *>(combo->lineEdit()) : combo;
        while (combo->currentIndex() > index)
            QTest::keyClick(keys, Qt::Key_Up);
        while (combo->currentIndex() < index)
            QTest::keyClick(keys, Qt::Key_Down);
    }

    void Wait(int milliseconds) { QTest::qWait(milliseconds); }

private:
    CQtDialogHost m_host;
};

using Hosts = ::testing::Types<FakeHostDriver, QtHostDriver>;

class HostName
{
public:
    template <typename T> static std::string GetName(int)
    {
        return std::is_same_v<T, FakeHostDriver> ? "Fake" : "Qt";
    }
};

} // namespace

namespace dialog_host_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Hosts, DialogHostContract, Hosts, HostName);
} // namespace dialog_host_contract
