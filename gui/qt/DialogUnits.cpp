#include "gui/qt/DialogUnits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <cmath>

int CDialogUnits::ToPixelsX(int units) const
{
    return static_cast<int>(std::lround(units * baseX / 4.0));
}

int CDialogUnits::ToPixelsY(int units) const
{
    return static_cast<int>(std::lround(units * static_cast<double>(baseY) / 8.0));
}

QRect CDialogUnits::MapDialogRect(int x, int y, int cx, int cy) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

QFont MakeDialogFont(const QString &faceName, int pointSize)
{
    QFont font = QApplication::font();
    // "MS Shell Dlg" is a Windows alias; only a system that really has the
    // face gets it, everything else keeps its own interface face.
    if (QFontDatabase::hasFamily(faceName))
        font.setFamily(faceName);
    font.setPointSize(pointSize);
    return font;
}

CDialogUnits ComputeDialogUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    CDialogUnits units;
    units.baseX = (width / 26 + 1) / 2;
    // A line of a wrapped label takes the line spacing, which can exceed
    // the character height by the font's leading.
    units.baseY = std::max(metrics.height(), metrics.lineSpacing());
    return units;
}
