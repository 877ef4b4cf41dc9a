/*
 * Measures a control's text in its own font and compares it with the room the control has now. The
 * entry point picks a test by the control's class, going from the special to the general. Texts
 * that can hold a mnemonic mark are first reduced to what is drawn, so that the mark does not
 * count as width.
 */
#include "gui/qt/ControlTextFit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace {

// The text as shown: a single '&' marks the mnemonic and is not drawn.
QString ShownText(const QString &text, bool mnemonics)
{
    if (!mnemonics)
        return text;
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after the mark is taken unseen, so "&File" gives "File" and "A && B" gives
        // "A & B". A mark at the very end has nothing to follow it and stays.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown.append(text[i]);
    }
    return shown;
}

bool LabelFits(const QLabel &label)
{
    const QFontMetrics metrics(label.font());
    // In a QLabel the mark counts as a mnemonic only when a buddy is set; otherwise it is drawn.
    const QString text = ShownText(label.text(), label.buddy() != nullptr);
    const int width = label.contentsRect().width();
    // No word may be wider than the label, whether it wraps or not.
    for (const QString &line : text.split(u'\n')) {
        for (const QString &word : line.split(u' ', Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > width)
                return false;
        }
    }
    // A text without line breaks has to fit on one line, even in a label that wraps.
    if (!text.contains(u'\n'))
        return metrics.horizontalAdvance(text) <= width && metrics.height() <= label.height();
    // The height given is far more than needed, so only the width limits the text and the result
    // tells the height it takes when wrapped.
    const QRect needed = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, text);
    return needed.height() <= label.contentsRect().height();
}

bool ComboFits(const QComboBox &combo)
{
    const QFontMetrics metrics(combo.font());
    int widest = 0;
    for (int i = 0; i < combo.count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(combo.itemText(i)));
    // The style works out the edit field from this option, which leaves out the frame and the
    // drop-down button.
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.rect = combo.rect();
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    return widest <= field.width();
}

bool PushButtonFits(const QPushButton &button)
{
    const QFontMetrics metrics(button.font());
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    return metrics.horizontalAdvance(ShownText(button.text(), true)) + margin <= button.width();
}

} // namespace

bool ControlTextFits(const QWidget &control)
{
    if (const auto *label = qobject_cast<const QLabel *>(&control))
        return LabelFits(*label);
    if (const auto *combo = qobject_cast<const QComboBox *>(&control))
        return ComboFits(*combo);
    // Has to come before the QAbstractButton test, which a push button would pass too.
    if (const auto *push = qobject_cast<const QPushButton *>(&control))
        return PushButtonFits(*push);
    if (const auto *button = qobject_cast<const QAbstractButton *>(&control))
        return button->sizeHint().width() <= button->width();
    if (const auto *group = qobject_cast<const QGroupBox *>(&control)) {
        // The title with a character's indent on either side.
        const QFontMetrics metrics(group->font());
        return metrics.horizontalAdvance(ShownText(group->title(), true)) + 2 * metrics.averageCharWidth() <=
               group->width();
    }
    // Kinds of control not tested above count as fitting.
    return true;
}
