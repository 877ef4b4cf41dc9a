/*
 * Writes each report as one time-stamped UTF-8 line to standard output and, once Open has been
 * given a path, to the end of that file too. Line does not escape its text, so a caller that
 * reports foreign text has to pass it through Escape first.
 */
#include "sim/paging/SimLog.h"

#include <QTime>
#include <cstdio>

bool CSimLog::Open(const QString &path, QString *error)
{
    if (path.isEmpty())
        return true;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error != nullptr)
            *error = QStringLiteral("cannot open the log file %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void CSimLog::Line(const QString &text)
{
    const QByteArray line = (QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))
                             + QLatin1Char(' ') + text + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
    if (m_file.isOpen()) {
        m_file.write(line);
        m_file.flush();
    }
}

QString CSimLog::Escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // The backslash is doubled so that a real line feed, shown as \n, differs from a typed
        // backslash and n, shown as \\n. Other control characters become two hex digits: 0x1B
        // gives \x1b and 0x01 gives \x01.
        if (code == u'\n')
            out += QLatin1String("\\n");
        else if (code == u'\r')
            out += QLatin1String("\\r");
        else if (code == u'\t')
            out += QLatin1String("\\t");
        else if (code == u'\\')
            out += QLatin1String("\\\\");
        else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0))
            out += QStringLiteral("\\x%1").arg(static_cast<unsigned>(code), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
