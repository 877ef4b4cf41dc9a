#pragma once
// Dialog units: a template gives positions and sizes in quarters of the
// dialog font's average character width and eighths of its height, as the
// Windows dialog manager reads them.
#include <QFont>
#include <QRect>

struct CDialogUnits
{
    // Pixels per four horizontal units (average character width) and per
    // eight vertical units (character height).
    double baseX = 0;
    int baseY = 0;

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect MapDialogRect(int x, int y, int cx, int cy) const;
};

// The dialog font: the template's face where the system has it, else the
// desktop's own sans-serif face, at the template's point size.
QFont MakeDialogFont(const QString &faceName, int pointSize);

// Base units as the dialog manager computes them: the average width of the
// 52 letters A-Z and a-z, rounded, and the height of a line.
CDialogUnits ComputeDialogUnits(const QFont &font);
