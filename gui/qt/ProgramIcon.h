#pragma once
// The program icon (resource 128) as a Qt icon, and the program's name.
#include <QIcon>
#include <QString>

QIcon LoadProgramIcon();

// The program file's name without its extension: the title of the
// program's message boxes.
QString ProgramName();
