#pragma once
// The simulator's one-line reports: to standard output and, when asked, to
// the end of a log file. Control characters are shown escaped so that every
// report stays on its line.
#include <QFile>
#include <QString>

class CSimLog
{
public:
    // An empty path writes to standard output only. False when the file
    // cannot be opened.
    bool Open(const QString &path, QString *error);
    void Line(const QString &text);

    static QString Escape(const QString &text);

private:
    QFile m_file;
};
