#pragma once
// Whether a control shows its whole text at its present size: labels without
// a cut word or a lost line, check boxes and radio buttons with box and text,
// group box titles, list items beside the drop-down button, button captions.
class QWidget;

bool ControlTextFits(const QWidget &control);
