/*
 * Makes the program's icon from the embedded PNG images and takes its name from the program file.
 */
#include "gui/qt/ProgramIcon.h"

#include "resources/ProgramIcon.h"
#include "resources/ResourceIds.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmap>

QIcon LoadProgramIcon()
{
    QIcon icon;
    for (const resources::CIconImage &image : resources::FindIcon(IDR_MAINFRAME)) {
        QPixmap pixmap;
        if (pixmap.loadFromData(image.png, static_cast<uint>(image.length), "PNG"))
            icon.addPixmap(pixmap);
    }
    return icon;
}

QString ProgramName()
{
    // Only the last suffix goes: "a.b.exe" gives "a.b".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
