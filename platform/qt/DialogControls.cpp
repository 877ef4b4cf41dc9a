/*
 * Decides what clicks and arrow keys do to check boxes and radio buttons. An arrow key looks for
 * the next enabled button in m_group and clicks it, so keys and mouse both end in nextCheckState.
 * Each button holds its own copy of the list, so SetGroup must be called on each.
 */
#include "platform/qt/DialogControls.h"

#include <QKeyEvent>

#include <algorithm>

void CAutoCheckBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

CAutoRadioButton::CAutoRadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    // With Qt's exclusivity off, nextCheckState has to clear the others itself.
    setAutoExclusive(false);
}

void CAutoRadioButton::SetGroup(std::vector<CAutoRadioButton *> group)
{
    m_group = std::move(group);
}

void CAutoRadioButton::nextCheckState()
{
    for (CAutoRadioButton *other : m_group) {
        if (other != this)
            other->setChecked(false);
    }
    setChecked(true);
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
        // Adding count keeps the sum from going negative: up from 0 in a group of 3 gives (0 - 1 +
        // 3) % 3 = 2.
        index = (index + step + count) % count;
        CAutoRadioButton *next = m_group[static_cast<std::size_t>(index)];
        if (next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            next->click();
            break;
        }
    }
    event->accept();
}
