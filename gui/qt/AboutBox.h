#pragma once
// The program's about display: name, version, purpose and the program file
// it was given.
#include <QDialog>

class CAboutBox : public QDialog
{
public:
    CAboutBox(const QString &programPath, const QString &second, QWidget *parent);
};
