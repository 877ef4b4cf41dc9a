/*
 * Converts between the program's byte strings and QString; invalid UTF-8 is repaired by
 * ToValidUtf8 before decoding, so the decoder sees valid input only.
 */
#include "gui/qt/TextConversion.h"

#include "util/ValidUtf8.h"

#include <QStringDecoder>

QString FromProcessText(const std::string &text)
{
    const std::string utf8 = ToValidUtf8(text);
    // A leading byte-order mark is part of the text, not an instruction.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string ToProcessText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Built with the explicit size, so a NUL inside the text does not cut it short.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
