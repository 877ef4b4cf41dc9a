// Texts that are not UTF-8 (Windows-1252, as a profile written on Windows or
// a node text holds them) through the real window: a text the user leaves
// alone comes back with its bytes; a text the user types is stored as typed.
#include "app/QuorvelDlg.h"
#include "gui/qt/QtDialogHost.h"
#include "resources/ResourceIds.h"
#include "settings/Profile.h"
#include "tests/support/FakeNodeAccess.h"
#include "tests/support/FakeTraceOutput.h"
#include "tests/support/NamedRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string kCold1252 = "K\xE4lte";  // "Kälte" in Windows-1252

class NoServerFactory : public IPagingServerFactory
{
public:
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override
    {
        server.reset();
        return REGDB_E_CLASSNOTREG;
    }
};

struct TextRow
{
    const char *name;
    const char *section;
    const char *key;
    int control;
    std::string CQuorvelDlg::*member;
};

void PrintTo(const TextRow &row, std::ostream *out) { *out << row.name; }

// The row's text in Windows-1252, with a condition chosen so that the
// condition text can be typed into.
std::string ProfileWithText(const TextRow &row)
{
    const std::string entry = std::string(row.key) + "=" + kCold1252 + "\r\n";
    if (std::string(row.section) == "Messages")
        return "[Messages]\r\n" + entry + "ConditionType=1\r\n";
    return std::string("[") + row.section + "]\r\n" + entry + "[Messages]\r\nConditionType=1\r\n";
}

class TextBytesOnQt : public testing::TestWithParam<TextRow>
{
protected:
    std::string ProfilePath() const { return m_directory.filePath(QStringLiteral("quorvel.cfg")).toStdString(); }

    std::string Stored(const std::string &section, const std::string &key) const
    {
        return CProfile(ProfilePath()).GetString(section, key, "<missing>");
    }

    void Open(const std::string &profile)
    {
        QFile file(QString::fromStdString(ProfilePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(profile.data(), static_cast<qint64>(profile.size()));
        file.close();
        m_dlg = std::make_unique<CQuorvelDlg>(
            CQuorvelServices{m_node, m_trace, m_servers},
            CQuorvelStart{.programPath =
                              m_directory.filePath(QStringLiteral("quorvel")).toStdString(),
                          .stateDirectory = m_directory.path().toStdString()});
        m_host = std::make_unique<CQtDialogHost>(*m_dlg);
        m_host->InitDialog();
        m_host->ShowWindow(ShowCommand::Show);
    }

    void TearDown() override
    {
        if (m_host != nullptr)
            m_host->DestroyDialog();
        m_host.reset();
        m_dlg.reset();
    }

    template <typename T>
    T *Widget(int id)
    {
        return qobject_cast<T *>(m_host->Control(id));
    }

    QTemporaryDir m_temporary;
    QDir m_directory{m_temporary.path()};
    FakeNodeAccess m_node;
    FakeTraceOutput m_trace;
    NoServerFactory m_servers;
    std::unique_ptr<CQuorvelDlg> m_dlg;
    std::unique_ptr<CQtDialogHost> m_host;
};

TEST_P(TextBytesOnQt, UneditedTextKeepsItsBytes)
{
    const TextRow &row = GetParam();
    Open(ProfileWithText(row));
    ASSERT_EQ(Widget<QLineEdit>(row.control)->text(), QStringLiteral("K\u00e4lte"));

    // Any click copies every member from its control.
    QTest::mouseClick(Widget<QCheckBox>(IDC_ADD_NODE), Qt::LeftButton);

    EXPECT_EQ((*m_dlg).*row.member, kCold1252);
    EXPECT_EQ(Stored(row.section, row.key), kCold1252);
}

// The queue name's box is read-only; the other texts can be typed into.
class TypedTextOnQt : public TextBytesOnQt {};

TEST_P(TypedTextOnQt, IsStoredAsTyped)
{
    const TextRow &row = GetParam();
    Open(ProfileWithText(row));
    QLineEdit *edit = Widget<QLineEdit>(row.control);
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_X);

    EXPECT_EQ((*m_dlg).*row.member, "K\xC3\xA4ltex");
    // The texts of the state boxes are stored as typed; the coming and going
    // texts trimmed; the condition text with its group.
    EXPECT_EQ(Stored(row.section, row.key), "K\xC3\xA4ltex");
}

const TextRow kTextRows[] = {
    {"QueueName", "FIX", "QueueName", IDC_QUEUE_NAME, &CQuorvelDlg::QueueName},
    {"ConditionText", "Messages", "ConditionText", IDC_CONDITION_TEXT, &CQuorvelDlg::ConditionText},
    {"TxtComming", "Messages", "TxtComming", IDC_TXT_COMMING, &CQuorvelDlg::TxtComming},
    {"TxtGoing", "Messages", "TxtGoing", IDC_TXT_GOING, &CQuorvelDlg::TxtGoing},
    {"TxtLoLo", "Messages", "TxtLoLo", IDC_TXT_LOLO, &CQuorvelDlg::TxtLoLo},
    {"TxtLo", "Messages", "TxtLo", IDC_TXT_LO, &CQuorvelDlg::TxtLo},
    {"TxtHi", "Messages", "TxtHi", IDC_TXT_HI, &CQuorvelDlg::TxtHi},
    {"TxtHiHi", "Messages", "TxtHiHi", IDC_TXT_HIHI, &CQuorvelDlg::TxtHiHi},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextBytesOnQt, testing::ValuesIn(kTextRows), named_rows::RowName());
INSTANTIATE_TEST_SUITE_P(Texts, TypedTextOnQt,
                         testing::ValuesIn(std::begin(kTextRows) + 1, std::end(kTextRows)),
                         named_rows::RowName());

TEST_F(TextBytesOnQt, QueueConfirmedUnchangedKeepsItsBytes)
{
    Open("[FIX]\r\nQueueName=" + kCold1252 + "\r\n");
    QTimer::singleShot(0, qApp, [] {
        auto *dialog = dynamic_cast<CQtDialogHost *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(qobject_cast<QPushButton *>(dialog->Control(IDOK)), Qt::LeftButton);
    });
    QTest::mouseClick(Widget<QPushButton>(IDC_CHOOSE_QUEUE), Qt::LeftButton);

    EXPECT_EQ(m_dlg->QueueName, kCold1252);
    EXPECT_EQ(Stored("FIX", "QueueName"), kCold1252);
    EXPECT_EQ(m_node.CallsStartingWith("SetAlarmQueue"), std::vector<std::string>{"SetAlarmQueue " + kCold1252});
}

} // namespace
