#pragma once
// The widgets of a dialog template: one child of the window per item, in
// template order, placed in dialog units of the template's font as the
// dialog manager places them. Building decides nothing about what a control
// does; the dialog host connects the notifications.
#include "gui/qt/DialogUnits.h"

#include <Qt>

#include <cstddef>
#include <map>
#include <vector>

class QObject;
class QPushButton;
class QWidget;

namespace resources {
struct CDialogTemplate;
struct CDialogItem;
} // namespace resources

// The frame a template's style asks for: title bar, system menu, minimise
// box; child: a window shown over an owner.
Qt::WindowFlags WindowFlagsFor(unsigned style, bool child);

class CTemplateWidgets
{
public:
    // Gives the window the template's font and size and builds every item
    // as its child. keyFilter sees the key presses of every control that
    // takes the focus (an editable list's field included).
    void Build(const resources::CDialogTemplate &dialogTemplate, QWidget &window, QObject &keyFilter);

    std::size_t Count() const { return m_itemWidgets.size(); }
    // The template's item at that index and its widget.
    const resources::CDialogItem &Item(std::size_t index) const;
    QWidget *ItemWidget(std::size_t index) const;
    // The first item's widget with that control id, nullptr if none.
    QWidget *Control(int id) const;
    const CDialogUnits &Units() const { return m_units; }
    // The first control reached with Tab that is enabled, nullptr if none.
    QWidget *FirstEnabledTabStop() const;
    // The template's default push button, nullptr if it has none.
    QPushButton *DefaultButton() const;

private:
    QWidget *CreateControl(const resources::CDialogItem &item, QObject &keyFilter);
    void GroupRadioButtons();
    void LowerGroupBoxes();
    void SetBuddiesAndTabOrder();
    void LayOut();
    void FitUnitsToTexts();

    const resources::CDialogTemplate *m_pTemplate = nullptr;
    QWidget *m_pWindow = nullptr;
    CDialogUnits m_units;
    std::vector<QWidget *> m_itemWidgets;
    std::map<int, QWidget *> m_controls;
};
