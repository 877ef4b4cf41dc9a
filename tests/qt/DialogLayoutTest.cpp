// The windows built from the dialog templates: every control with its
// number, kind, text, position and size, the tab order, and a layout in
// which no text is cut off and nothing overlaps.
#include "gui/qt/ControlTextFit.h"
#include "gui/qt/QtDialogHost.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "tests/qt/RecordingLogic.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using resources::CDialogItem;
using resources::ControlKind;

namespace {

// Names one template item by its position. The position is used and not the control number,
// because static items share kStaticId and cannot be told apart by it. The same index works for
// the template's items and for ItemWidget.
struct ItemRow
{
    int templateId;
    std::size_t index;
};

// Lets googletest print a failing parameter in words instead of raw bytes.
void PrintTo(const ItemRow &row, std::ostream *out)
{
    *out << "dialog " << row.templateId << " item " << row.index;
}

// The result becomes part of a test name, so it may only hold letters, digits and underscores. The
// switch has no default, which lets a compiler warn when a new kind is not handled.
const char *KindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::GroupBox:
        return "GroupBox";
    case ControlKind::Label:
        return "Label";
    case ControlKind::EditBox:
        return "EditBox";
    case ControlKind::PushButton:
        return "PushButton";
    case ControlKind::DefaultPushButton:
        return "DefaultPushButton";
    case ControlKind::CheckBox:
        return "CheckBox";
    case ControlKind::RadioButton:
        return "RadioButton";
    case ControlKind::DropDownList:
        return "DropDownList";
    case ControlKind::DropDownCombo:
        return "DropDownCombo";
    }
    return "Unknown";
}

// Runs before the first test, to produce one row per item of both dialogs. Both numbers must have
// a template, as the pointer is used without a check. Items added to a template are covered
// without any change here.
std::vector<ItemRow> AllItems()
{
    std::vector<ItemRow> rows;
    for (int id : {IDD_QUORVEL_DIALOG, IDD_QUEUE_DIALOG}) {
        const auto *dialog = resources::FindDialogTemplate(id);
        for (std::size_t i = 0; i < dialog->items.size(); ++i)
            rows.push_back({id, i});
    }
    return rows;
}

// Builds a name such as "Dialog7_Item4_Label", with the control number added when the item has one
// of its own. Test names have to be unique, which the template number and index ensure.
std::string RowName(const testing::TestParamInfo<ItemRow> &info)
{
    const CDialogItem &item = resources::FindDialogTemplate(info.param.templateId)->items[info.param.index];
    std::string name = "Dialog" + std::to_string(info.param.templateId) + "_Item" + std::to_string(info.param.index) +
                       "_" + KindName(item.kind);
    if (item.id != resources::kStaticId)
        name += "_" + std::to_string(item.id);
    return name;
}

// Template texts are UTF-8. Decoding them with their full length gives the QString that the
// widgets are expected to hold.
QString Text(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class TemplateItem : public testing::TestWithParam<ItemRow>
{
protected:
    // Constructing the host is enough to build the widgets, so InitDialog is not called and they
    // are checked as the template left them.
    TemplateItem()
        : m_logic(GetParam().templateId), m_host(m_logic),
          m_item(resources::FindDialogTemplate(GetParam().templateId)->items[GetParam().index])
    {
    }

    CRecordingLogic m_logic;
    CQtDialogHost m_host;
    // Refers to the template's own entry and is no copy, so the template has to outlive the
    // fixture.
    const CDialogItem &m_item;
};

TEST_P(TemplateItem, ExistsWithItsNumberKindAndText)
{
    QWidget *widget = m_host.ItemWidget(GetParam().index);
    ASSERT_NE(widget, nullptr);
    // An item with its own number must be reachable both by number and by index, and both ways
    // must lead to the same widget.
    if (m_item.id != resources::kStaticId) {
        EXPECT_EQ(m_host.Control(m_item.id), widget);
    }

    const QString text = Text(m_item.text);
    // The kind decides which Qt class the widget must have. The ASSERT on each cast stops the test
    // before a null pointer is used.
    switch (m_item.kind) {
    case ControlKind::GroupBox: {
        auto *box = qobject_cast<QGroupBox *>(widget);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title(), text);
        break;
    }
    case ControlKind::Label: {
        auto *label = qobject_cast<QLabel *>(widget);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), text);
        // Plain text keeps Qt from guessing that a text with angle brackets is markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        break;
    }
    case ControlKind::EditBox: {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->isReadOnly(), (m_item.style & resources::kReadOnly) != 0);
        EXPECT_TRUE(edit->hasFrame());
        EXPECT_TRUE(edit->text().isEmpty());
        break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto *button = qobject_cast<QPushButton *>(widget);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), text);
        // Both button kinds share this case and differ only in being the default, the button that
        // Enter presses.
        EXPECT_EQ(button->isDefault(), m_item.kind == ControlKind::DefaultPushButton);
        break;
    }
    case ControlKind::CheckBox: {
        auto *check = qobject_cast<QCheckBox *>(widget);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), text);
        EXPECT_EQ(check->checkState(), Qt::Unchecked);
        break;
    }
    case ControlKind::RadioButton: {
        auto *radio = qobject_cast<QRadioButton *>(widget);
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->text(), text);
        EXPECT_FALSE(radio->isChecked());
        break;
    }
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo: {
        auto *combo = qobject_cast<QComboBox *>(widget);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->isEditable(), m_item.kind == ControlKind::DropDownCombo);
        // An ASSERT, because the loop below indexes the template's list with the combo box's
        // count.
        ASSERT_EQ(combo->count(), static_cast<int>(m_item.items.size()));
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_EQ(combo->itemText(i), Text(m_item.items[static_cast<std::size_t>(i)]));
        // No item is selected until the program or the user chooses one, although a Qt combo box
        // selects its first item by default when filled.
        EXPECT_EQ(combo->currentIndex(), -1);
        break;
    }
    }
}

// Converts the template's rectangle with the host's own units, so this checks where the widget was
// placed and not the conversion itself.
TEST_P(TemplateItem, StandsAtItsPositionInDialogUnits)
{
    QWidget *widget = m_host.ItemWidget(GetParam().index);
    ASSERT_NE(widget, nullptr);
    const CDialogUnits &units = m_host.Units();
    const QRect expected = units.MapDialogRect(m_item.x, m_item.y, m_item.cx, m_item.cy);
    EXPECT_EQ(widget->x(), expected.x());
    EXPECT_EQ(widget->y(), expected.y());
    EXPECT_EQ(widget->width(), expected.width());
    if (qobject_cast<QComboBox *>(widget) != nullptr) {
        // The template's height includes the dropped list.
        EXPECT_LT(widget->height(), expected.height());
        EXPECT_GE(widget->height(), QFontMetrics(widget->font()).height());
    } else {
        EXPECT_EQ(widget->height(), expected.height());
    }
}

// The last check allows one pixel beyond the window's edge, because bottomRight() already names
// the last pixel inside a rectangle. In a window 100 wide, a control at x 90 with width 11 ends at
// pixel 100; adjusted to 99, it still passes.
TEST_P(TemplateItem, ShowsItsWholeText)
{
    m_host.show();
    QWidget *widget = m_host.ItemWidget(GetParam().index);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(ControlTextFits(*widget)) << widget->width() << "x" << widget->height();
    // Nothing reaches beyond the window.
    EXPECT_TRUE(m_host.rect().contains(widget->geometry().adjusted(0, 0, -1, -1).bottomRight()));
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateItem, testing::ValuesIn(AllItems()), RowName);

// The parameter is the template's number. Each test builds its own logic and host from it.
class DialogWindow : public testing::TestWithParam<int>
{
};

TEST_P(DialogWindow, HasTheTemplatesTitleSizeAndFrame)
{
    const auto *dialog = resources::FindDialogTemplate(GetParam());
    CRecordingLogic logic(GetParam());
    CQtDialogHost host(logic);
    EXPECT_EQ(host.windowTitle(), Text(dialog->title));
    EXPECT_EQ(host.size(), QSize(host.Units().ToPixelsX(dialog->cx), host.Units().ToPixelsY(dialog->cy)));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(host.minimumSize(), host.maximumSize());
    const Qt::WindowFlags flags = host.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Only the main dialog can be minimised, so the flag must match the comparison in both
    // directions.
    EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), GetParam() == IDD_QUORVEL_DIALOG);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(host.windowIcon().isNull());
    EXPECT_FALSE(host.isVisible());
}

TEST_P(DialogWindow, DialogUnitsFollowTheFont)
{
    const auto *dialog = resources::FindDialogTemplate(GetParam());
    CRecordingLogic logic(GetParam());
    CQtDialogHost host(logic);
    const QFontMetrics metrics(host.font());
    EXPECT_EQ(host.font().pointSize(), dialog->pointSize);
    // This is the width of 52 letters, so dividing by 26 gives twice the average, and adding 1
    // before halving rounds to the nearest pixel. With 364 pixels, 364 / 26 is 14 and (14 + 1) / 2
    // gives 7. The upper limit is then 14 + 2 = 16, which leaves room for widening.
    const int average = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The dialog manager's rounded average; wider only where a text needs it.
    EXPECT_GE(host.Units().baseX, (average / 26 + 1) / 2);
    EXPECT_LE(host.Units().baseX, average / 26.0 + 2);
    // The line spacing is smaller than the height in a font with negative leading, so the larger
    // of the two counts.
    EXPECT_EQ(host.Units().baseY, std::max(metrics.height(), metrics.lineSpacing()));
}

// Walks Qt's focus chain from the first tab stop and compares the widgets met with the template's
// tab stops in order.
TEST_P(DialogWindow, TabOrderIsTemplateOrder)
{
    const auto *dialog = resources::FindDialogTemplate(GetParam());
    CRecordingLogic logic(GetParam());
    CQtDialogHost host(logic);
    std::vector<QWidget *> expected;
    for (std::size_t i = 0; i < dialog->items.size(); ++i) {
        if (dialog->items[i].style & resources::kTabStop)
            expected.push_back(host.ItemWidget(i));
    }
    ASSERT_FALSE(expected.empty());
    // The chain is a ring, so the walk ends on coming back to its first widget. The limit of 200
    // stops it if it keeps collecting without getting there.
    std::vector<QWidget *> chain{expected.front()};
    for (QWidget *next = expected.front()->nextInFocusChain(); next != expected.front() && chain.size() < 200;
         next = next->nextInFocusChain()) {
        // Only direct children of the host that accept Tab count. This leaves out the host itself
        // and inner widgets, such as the edit field of an editable combo box.
        if (next->window() == &host && next != &host && (next->focusPolicy() & Qt::TabFocus) &&
            next->parentWidget() == &host)
            chain.push_back(next);
    }
    EXPECT_EQ(chain, expected);
}

TEST_P(DialogWindow, NoTwoControlsOverlap)
{
    const auto *dialog = resources::FindDialogTemplate(GetParam());
    CRecordingLogic logic(GetParam());
    CQtDialogHost host(logic);
    // Starting b at a + 1 compares each pair once and never an item with itself.
    for (std::size_t a = 0; a < dialog->items.size(); ++a) {
        for (std::size_t b = a + 1; b < dialog->items.size(); ++b) {
            // A group box surrounds other controls, so overlapping them is its purpose.
            if (dialog->items[a].kind == ControlKind::GroupBox || dialog->items[b].kind == ControlKind::GroupBox)
                continue;
            // One pixel of rounding between neighbours is allowed.
            const QRect first = host.ItemWidget(a)->geometry().adjusted(0, 0, -1, -1);
            // With both rectangles one pixel smaller at the right and bottom, a control ending at
            // pixel 10 and another starting there pass, while a shared width of two pixels fails.
            const QRect second = host.ItemWidget(b)->geometry().adjusted(0, 0, -1, -1);
            EXPECT_FALSE(first.intersects(second)) << "items " << a << " and " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, DialogWindow,
                         testing::Values(IDD_QUORVEL_DIALOG, IDD_QUEUE_DIALOG),
                         [](const testing::TestParamInfo<int> &paramInfo) {
                             // Gives the tests readable names in place of the bare template
                             // numbers.
                             return paramInfo.param == IDD_QUORVEL_DIALOG ? std::string("Main")
                                                                          : std::string("Queue");
                         });

// The texts must match to the last space, including the runs of four. SetCurSel and GetCurSel work
// with these indexes, so another order would change which condition a number selects.
TEST(DialogTemplates, ConditionListHoldsItsFiveItemsInOrder)
{
    CRecordingLogic logic(IDD_QUORVEL_DIALOG);
    CQtDialogHost host(logic);
    ASSERT_EQ(host.GetItemCount(IDC_CONDITION_TYPE), 5);
    EXPECT_EQ(host.GetItemText(IDC_CONDITION_TYPE, 0), "Meldungen immer weiterleiten");
    EXPECT_EQ(host.GetItemText(IDC_CONDITION_TYPE, 1), "Meldungen nur weiterleiten wenn    User Text 1 =");
    EXPECT_EQ(host.GetItemText(IDC_CONDITION_TYPE, 2), "Meldungen nur weiterleiten wenn    User Text 2 =");
    EXPECT_EQ(host.GetItemText(IDC_CONDITION_TYPE, 3), "Meldungen nur weiterleiten wenn    User Text 1 <>");
    EXPECT_EQ(host.GetItemText(IDC_CONDITION_TYPE, 4), "Meldungen nur weiterleiten wenn    User Text 2 <>");
}

TEST(DialogTemplates, QueueDialogOffersTheTwoQueuesAndExplainsThem)
{
    CRecordingLogic logic(IDD_QUEUE_DIALOG);
    CQtDialogHost host(logic);
    ASSERT_EQ(host.GetItemCount(IDC_QUEUE_COMBO), 2);
    EXPECT_EQ(host.GetItemText(IDC_QUEUE_COMBO, 0), "AlarmUserQueue1");
    EXPECT_EQ(host.GetItemText(IDC_QUEUE_COMBO, 1), "AlarmUserQueue2");
    auto *label = qobject_cast<QLabel *>(host.ItemWidget(4));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(),
              QStringLiteral("Verwenden Sie \"AlarmUserQueue1\" in Zusammenhang mit WUSERQ1.EXE und "
                             "\"AlarmUserQueue2\" mit WUSERQ2.EXE.\n\nBeim Einsatz einer Kopie von "
                             "ALARMUSERQ.EXE hängt die Bezeichnung vom Kommandozeilenparameter /n ab."));
    // The explanation belongs to no control, so it must not pass the focus on to one.
    EXPECT_EQ(label->buddy(), nullptr);
}

TEST(DialogTemplates, LabelMnemonicsLeadToTheFollowingControl)
{
    CRecordingLogic logic(IDD_QUORVEL_DIALOG);
    CQtDialogHost host(logic);
    // Pairs a label's index in the template with the number of the control it leads to. Inserting
    // an item into the template shifts the indexes after it, and this table has to follow.
    const std::vector<std::pair<std::size_t, int>> labels = {
        {1, IDC_QUEUE_NAME}, {14, IDC_TXT_COMMING}, {16, IDC_TXT_GOING}, {28, IDC_TXT_LOLO},
        {30, IDC_TXT_LO},    {32, IDC_TXT_HI},      {34, IDC_TXT_HIHI},
    };
    for (const auto &[index, buddy] : labels) {
        auto *label = qobject_cast<QLabel *>(host.ItemWidget(index));
        ASSERT_NE(label, nullptr) << index;
        EXPECT_EQ(label->buddy(), host.Control(buddy)) << label->text().toStdString();
    }
    // "Status:" has no mnemonic.
    EXPECT_EQ(qobject_cast<QLabel *>(host.ItemWidget(4))->buddy(), nullptr);

    CRecordingLogic queueLogic(IDD_QUEUE_DIALOG);
    CQtDialogHost queue(queueLogic);
    EXPECT_EQ(qobject_cast<QLabel *>(queue.ItemWidget(2))->buddy(), queue.Control(IDC_QUEUE_COMBO));
}

TEST(DialogTemplates, WiderTextsWidenTheWholeLayout)
{
    // In a monospaced face every letter is as wide as the average, so the
    // template's tight labels no longer hold their texts at font size.
    const QFont previous = QApplication::font();
    // Has to be set before the host is constructed, because the host works out its units and
    // builds its widgets then. If the face is not installed, Qt substitutes another one, and the
    // widening may not be needed.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    {
        CRecordingLogic logic(IDD_QUORVEL_DIALOG);
        CQtDialogHost host(logic);
        const QFontMetrics metrics(host.font());
        const int average = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // Strictly more than the font's rounded average, which shows that the units were widened
        // to fit the texts.
        EXPECT_GT(host.Units().baseX, (average / 26 + 1) / 2);
        // ItemWidget gives null past the last item, which ends the loop without needing the
        // template's count.
        for (std::size_t i = 0; host.ItemWidget(i) != nullptr; ++i)
            EXPECT_TRUE(ControlTextFits(*host.ItemWidget(i))) << "item " << i;
        // The window's width comes from the same widened unit as the controls, so the layout grows
        // as a whole.
        EXPECT_EQ(host.width(), host.Units().ToPixelsX(492));
    }
    // The font is shared by the whole process, so it is put back once the inner block has
    // destroyed the host. The block uses only EXPECT; a failing ASSERT there would return before
    // this line.
    QApplication::setFont(previous);
}

// No template has the number 999. The host can still be constructed, but every later step must
// refuse: InitDialog fails without calling the logic, and DoModal returns -1 instead of entering a
// loop.
TEST(DialogTemplates, UnknownTemplateBuildsNothing)
{
    CRecordingLogic logic(999);
    CQtDialogHost host(logic);
    EXPECT_FALSE(host.IsBuilt());
    EXPECT_FALSE(host.InitDialog());
    EXPECT_TRUE(logic.m_calls.empty());
    EXPECT_EQ(host.DoModal(), -1);
}

} // namespace
