#pragma once
// Buttons that behave as the dialog manager's automatic ones do.
#include <QCheckBox>
#include <QRadioButton>

#include <vector>

// A check box that the program may also set to the third, indeterminate
// state; a click from there checks it, as with two-state boxes.
class CAutoCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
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
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::vector<CAutoRadioButton *> m_group;
};
