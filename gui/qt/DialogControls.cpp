/*
 * Gives check boxes, radio buttons and group boxes their own click, key and paint behaviour in
 * place of Qt's. A click and an arrow key end in the same place: the key handler clicks the button
 * it reaches, and that button's nextCheckState clears the others. This works only after SetGroup
 * has been called on each button, since Qt's own exclusion is off.
 */
#include "gui/qt/DialogControls.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

void CAutoCheckBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

bool CAutoCheckBox::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}

CAutoRadioButton::CAutoRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    // Qt's exclusion would refuse to uncheck the last checked button of a group.
    setAutoExclusive(false);
}

void CAutoRadioButton::SetGroup(std::vector<CAutoRadioButton *> group)
{
    // The pointers are not owned, so the buttons must outlive their use here.
    m_group = std::move(group);
}

void CAutoRadioButton::nextCheckState()
{
    // The others are cleared before this one is checked, so a slot on toggled does not find two
    // checked on a click.
    for (CAutoRadioButton *other : m_group) {
        if (other != this)
            other->setChecked(false);
    }
    setChecked(true);
}

bool CAutoRadioButton::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}

void CAutoRadioButton::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    default:
        QRadioButton::keyPressEvent(event);
        return;
    }
    const auto self = std::find(m_group.begin(), m_group.end(), this);
    if (self == m_group.end() || m_group.size() < 2) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    const auto count = static_cast<std::ptrdiff_t>(m_group.size());
    std::ptrdiff_t index = self - m_group.begin();
    // Disabled buttons are passed over.
    for (std::ptrdiff_t tried = 1; tried < count; ++tried) {
        // Adding count keeps the remainder from going negative: of three buttons, Up on the first
        // gives (0 - 1 + 3) % 3 = 2, the last. The loop ends before it gets back to this button.
        index = (index + step + count) % count;
        CAutoRadioButton *next = m_group[static_cast<std::size_t>(index)];
        if (next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            next->click();
            break;
        }
    }
    // Taken even when no other button is enabled, so the key does not travel on to the parent.
    event->accept();
}

void CDialogGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int lineMiddle = metrics.height() / 2;

    // Drawn here: the style's group box frame would leave room for the
    // title above itself.
    painter.setRenderHint(QPainter::Antialiasing);
    QColor line = palette().color(QPalette::Window).darker(140);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixels put the one-pixel pen on pixel centres, which keeps the straight edges sharp
    // under antialiasing.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, lineMiddle + 0.5, -0.5, -0.5), 2, 2);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (title().isEmpty())
        return;
    // The title sits a little in from the left edge, with a blank either side.
    const int indent = metrics.averageCharWidth();
    const int blank = metrics.horizontalAdvance(QLatin1Char(' ')) / 2 + 1;
    const QRect text = metrics.boundingRect(QRect(indent, 0, width() - 2 * indent, metrics.height()),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title());
    // Wipes the frame line behind the title, so it must come after the frame and before the text.
    painter.fillRect(text.adjusted(-blank, 0, blank, 0), palette().window());
    style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}
