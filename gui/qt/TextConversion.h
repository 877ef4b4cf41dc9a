#pragma once
// Texts cross between the program (8-bit std::string, UTF-8 on Linux) and Qt
// (QString) only here.
#include <QString>
#include <string>

// Valid UTF-8 is read as such; anything else as Windows-1252, the character
// set the node's texts were written in, so no byte is lost or replaced.
QString FromProcessText(const std::string &text);
std::string ToProcessText(const QString &text);
