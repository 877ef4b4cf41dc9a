#pragma once
// Buttons that behave as the dialog manager's automatic ones do.
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

#include <vector>

// A check box that the program may also set to the third, indeterminate
// state; a click from there checks it, as with two-state boxes. Like the
// radio button below, it takes a click anywhere in its rectangle.
class CAutoCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
    // The whole control takes the click, not only its box and text.
    bool hitButton(const QPoint &position) const override;
};

// A radio button of a group in template order. A click checks it and clears
// the others of its group; the program may also leave none checked, which
// Qt's exclusive groups do not allow. The arrow keys move to the next or
// previous button of the group and click it.
class CAutoRadioButton : public QRadioButton
{
public:
    explicit CAutoRadioButton(const QString &text, QWidget *parent);

    // All buttons of the group, this one included, in template order.
    void SetGroup(std::vector<CAutoRadioButton *> group);

protected:
    void nextCheckState() override;
    bool hitButton(const QPoint &position) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::vector<CAutoRadioButton *> m_group;
};

// A group box drawn as the dialog manager draws one: its frame runs through
// the middle of the title, which stands on the window's background.
class CDialogGroupBox : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};
