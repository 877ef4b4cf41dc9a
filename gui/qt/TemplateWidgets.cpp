/*
 * Turns a dialog template into Qt child widgets and places them in dialog units. Build drives
 * everything: it sets the font, derives the units, creates one widget per item and then runs
 * passes for radio groups, stacking, tab order, geometry and text fit. m_itemWidgets runs parallel
 * to the template's items, so one index serves both, and the casts to concrete widget classes rest
 * on the item's kind. The template is held by pointer, not copied, so it must outlive this object.
 */
#include "gui/qt/TemplateWidgets.h"

#include "gui/qt/ControlTextFit.h"
#include "gui/qt/DialogControls.h"
#include "gui/qt/TextConversion.h"
#include "resources/DialogTemplates.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using resources::CDialogItem;
using resources::ControlKind;

namespace {

// Decided by exclusion: a kind added later counts as focusable, and gets the key filter, until it
// is named here.
bool TakesFocus(ControlKind kind)
{
    return kind != ControlKind::GroupBox && kind != ControlKind::Label;
}

// Reached with the Tab key, and the first of these gets the focus at set-up.
bool IsTabStop(const CDialogItem &item)
{
    // A label or group box that carries kTabStop is still no tab stop.
    return TakesFocus(item.kind) && (item.style & resources::kTabStop);
}

bool IsComboBox(ControlKind kind)
{
    return kind == ControlKind::DropDownList || kind == ControlKind::DropDownCombo;
}

// With kSorted the order differs from the template's, so an index into the combo box is then no
// index into item.items.
QStringList ItemTexts(const CDialogItem &item)
{
    QStringList texts;
    for (const std::string &text : item.items)
        texts.append(FromProcessText(text));
    if (item.style & resources::kSorted)
        texts.sort(Qt::CaseInsensitive);
    return texts;
}

} // namespace

Qt::WindowFlags WindowFlagsFor(unsigned style, bool child)
{
    Qt::WindowFlags flags = child ? Qt::Dialog : Qt::Window;
    // Without this hint Qt adds its default title bar buttons; with it only those asked for below
    // appear.
    flags |= Qt::CustomizeWindowHint;
    if (style & resources::kTitleBar)
        flags |= Qt::WindowTitleHint;
    // The close button comes with the system menu: a template without kSystemMenu gets neither.
    if (style & resources::kSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & resources::kMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & resources::kModalFrame)
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    return flags;
}

// Meant for one call per object, because widgets are appended to m_itemWidgets. The order of the
// steps matters: the passes after the loop need every widget to exist, and the fit to the texts
// starts from the first layout.
void CTemplateWidgets::Build(const resources::CDialogTemplate &dialogTemplate, QWidget &window,
                             QObject &keyFilter)
{
    m_pTemplate = &dialogTemplate;
    m_pWindow = &window;
    // The font comes first: the units are computed from it, and the children created below inherit
    // it from the window.
    window.setFont(MakeDialogFont(FromProcessText(dialogTemplate.fontName), dialogTemplate.pointSize));
    m_units = ComputeDialogUnits(window.font());
    for (const CDialogItem &item : dialogTemplate.items) {
        QWidget *widget = CreateControl(item, keyFilter);
        m_itemWidgets.push_back(widget);
        // The first item with an id wins; later ones with the same id are reachable by index only.
        // Items with kStaticId never enter the map.
        if (item.id != resources::kStaticId && m_controls.find(item.id) == m_controls.end())
            m_controls[item.id] = widget;
    }
    GroupRadioButtons();
    LowerGroupBoxes();
    SetBuddiesAndTabOrder();
    LayOut();
    FitUnitsToTexts();
}

const CDialogItem &CTemplateWidgets::Item(std::size_t index) const
{
    // No range check here, unlike ItemWidget: the index must be below Count(), and Build must have
    // run.
    return m_pTemplate->items[index];
}

QWidget *CTemplateWidgets::ItemWidget(std::size_t index) const
{
    return index < m_itemWidgets.size() ? m_itemWidgets[index] : nullptr;
}

QWidget *CTemplateWidgets::Control(int id) const
{
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

QWidget *CTemplateWidgets::FirstEnabledTabStop() const
{
    for (std::size_t i = 0; i < m_itemWidgets.size(); ++i) {
        // Only the enabled state is tested, not visibility; a read-only edit box with kTabStop
        // counts too.
        if (IsTabStop(Item(i)) && m_itemWidgets[i]->isEnabled())
            return m_itemWidgets[i];
    }
    return nullptr;
}

QPushButton *CTemplateWidgets::DefaultButton() const
{
    // Goes by the template's kind rather than QPushButton::isDefault(), since in a Qt dialog the
    // default moves to whichever auto-default button has the focus.
    for (std::size_t i = 0; i < m_itemWidgets.size(); ++i) {
        if (Item(i).kind == ControlKind::DefaultPushButton)
            return static_cast<QPushButton *>(m_itemWidgets[i]);
    }
    return nullptr;
}

QWidget *CTemplateWidgets::CreateControl(const CDialogItem &item, QObject &keyFilter)
{
    const QString text = FromProcessText(item.text);
    QWidget *widget = nullptr;
    switch (item.kind) {
    case ControlKind::GroupBox: {
        auto *box = new CDialogGroupBox(text, m_pWindow);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = box;
        break;
    }
    case ControlKind::Label: {
        auto *label = new QLabel(m_pWindow);
        // Plain text keeps Qt from reading markup into a text that happens to look like it.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = label;
        break;
    }
    case ControlKind::EditBox: {
        auto *edit = new QLineEdit(m_pWindow);
        edit->setFrame(item.style & resources::kBorder);
        if (item.style & resources::kReadOnly) {
            edit->setReadOnly(true);
            // A read-only box looks like the window behind it.
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, palette.color(QPalette::Window));
            edit->setPalette(palette);
        }
        widget = edit;
        break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto *button = new QPushButton(text, m_pWindow);
        button->setAutoDefault(true);
        button->setDefault(item.kind == ControlKind::DefaultPushButton);
        widget = button;
        break;
    }
    case ControlKind::CheckBox:
        widget = new CAutoCheckBox(text, m_pWindow);
        break;
    case ControlKind::RadioButton:
        widget = new CAutoRadioButton(text, m_pWindow);
        break;
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo: {
        auto *combo = new QComboBox(m_pWindow);
        const bool editable = item.kind == ControlKind::DropDownCombo;
        combo->setEditable(editable);
        if (editable) {
            // What the user types stays as typed: no completion, and Enter
            // adds nothing to the list.
            combo->setCompleter(nullptr);
            combo->setInsertPolicy(QComboBox::NoInsert);
        }
        combo->addItems(ItemTexts(item));
        // Qt selects the first entry when entries go into an empty box; -1 takes that back, so the
        // box starts with no selection.
        combo->setCurrentIndex(-1);
        // The dropped list shows all its entries without scrolling; an empty list still asks for
        // one row.
        combo->setMaxVisibleItems(std::max(1, combo->count()));
        widget = combo;
        break;
    }
    }
    // The control id as the object name lets a widget be found by number; static items share one
    // id and stay unnamed.
    if (item.id != resources::kStaticId)
        widget->setObjectName(QString::number(item.id));
    if (TakesFocus(item.kind)) {
        // Without kTabStop a control still takes the focus by a click, but Tab passes it by.
        widget->setFocusPolicy((item.style & resources::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
        widget->installEventFilter(&keyFilter);
        // The field of an editable list is a widget of its own and needs the filter as well; a
        // plain list has no lineEdit().
        if (auto *combo = qobject_cast<QComboBox *>(widget); combo != nullptr && combo->lineEdit() != nullptr)
            combo->lineEdit()->installEventFilter(&keyFilter);
    } else {
        widget->setFocusPolicy(Qt::NoFocus);
    }
    return widget;
}

void CTemplateWidgets::GroupRadioButtons()
{
    // Radio buttons form groups in template order; a group ends where the
    // next control that starts a group stands, or with the last button.
    std::vector<CAutoRadioButton *> group;
    auto closeGroup = [&group] {
        // Every button of the group is handed the whole group, itself included.
        for (CAutoRadioButton *button : group)
            button->SetGroup(group);
        group.clear();
    };
    for (std::size_t i = 0; i < m_itemWidgets.size(); ++i) {
        const CDialogItem &item = Item(i);
        // The old group is closed before the button is added, so a button with kGroup becomes the
        // first of the new one. Example: radio buttons A (kGroup), B, C (kGroup), D give the
        // groups A, B and C, D. Any other kind of control between two buttons also separates them.
        if (item.kind != ControlKind::RadioButton || (item.style & resources::kGroup))
            closeGroup();
        if (item.kind == ControlKind::RadioButton)
            group.push_back(static_cast<CAutoRadioButton *>(m_itemWidgets[i]));
    }
    closeGroup();
}

void CTemplateWidgets::LowerGroupBoxes()
{
    // Group boxes lie beneath the controls they frame and let the mouse
    // through to the window, as the dialog manager's do.
    for (std::size_t i = 0; i < m_itemWidgets.size(); ++i) {
        if (Item(i).kind == ControlKind::GroupBox)
            m_itemWidgets[i]->lower();
    }
}

void CTemplateWidgets::SetBuddiesAndTabOrder()
{
    const auto &items = m_pTemplate->items;
    // A label's mnemonic moves the focus to the next control that takes it.
    for (std::size_t i = 0; i < items.size(); ++i) {
        // QLabel treats '&' as a mnemonic mark only when it has a buddy, so a kNoPrefix label
        // passed over here shows its '&' as written.
        if (items[i].kind != ControlKind::Label || (items[i].style & resources::kNoPrefix) ||
            items[i].text.find('&') == std::string::npos)
            continue;
        for (std::size_t next = i + 1; next < items.size(); ++next) {
            // Labels and group boxes in between are skipped: for a label "&Name" followed by a
            // group box and an edit box, the edit box becomes the buddy.
            if (TakesFocus(items[next].kind)) {
                static_cast<QLabel *>(m_itemWidgets[i])->setBuddy(m_itemWidgets[next]);
                break;
            }
        }
    }
    QWidget *previous = nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!IsTabStop(items[i]))
            continue;
        // Each tab stop is chained to the one before it, which makes the Tab order the template
        // order whatever the positions on screen.
        if (previous != nullptr)
            QWidget::setTabOrder(previous, m_itemWidgets[i]);
        previous = m_itemWidgets[i];
    }
}

// Depends only on the template and m_units, so it can run again after a change of the units;
// FitUnitsToTexts does so at each step.
void CTemplateWidgets::LayOut()
{
    const auto &items = m_pTemplate->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CDialogItem &item = items[i];
        QRect rect = m_units.MapDialogRect(item.x, item.y, item.cx, item.cy);
        // The template's height of a combo box includes its dropped list;
        // the closed field is one line of the font with its frame.
        if (IsComboBox(item.kind))
            rect.setHeight(std::min(rect.height(), m_units.baseY + 8));
        m_itemWidgets[i]->setGeometry(rect);
    }
    m_pWindow->setFixedSize(m_units.ToPixelsX(m_pTemplate->cx), m_units.ToPixelsY(m_pTemplate->cy));
}

// Only the horizontal unit grows; heights stay as the font gave them. The search stops at twice
// the font's own width, so a text that does not fit even then stays too long for its control.
void CTemplateWidgets::FitUnitsToTexts()
{
    // Fonts differ from the one the template was drawn for: where a text
    // does not fit its control, the whole layout is widened a little at a
    // time, keeping every proportion, until all texts fit.
    m_pWindow->ensurePolished();
    // Polishing applies the style and the final font, which otherwise happens only when a widget
    // is first shown; the texts would be measured with the wrong metrics.
    for (QWidget *widget : m_itemWidgets)
        widget->ensurePolished();
    const double fontBase = m_units.baseX;
    auto allFit = [this] {
        return std::all_of(m_itemWidgets.begin(), m_itemWidgets.end(),
                           [](const QWidget *widget) { return ControlTextFits(*widget); });
    };
    // Example: from a baseX of 7 the steps are 7.25, 7.5 and so on up to 14, at most 28 layouts.
    while (!allFit() && m_units.baseX < 2 * fontBase) {
        m_units.baseX += 0.25;
        LayOut();
    }
}
