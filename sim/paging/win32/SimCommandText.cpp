/*
 * Turns a UTF-8 text into one printable line, byte by byte, so that no control character comes out
 * raw; other bytes pass unchanged.
 */
#include "SimCommandText.h"

#include <cstdio>

std::string EscapeForLog(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char hex[8];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            // Doubled, so that a typed backslash followed by n cannot be mistaken for an escaped
            // line break.
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80
                   && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            // The C1 control characters U+0080 to U+009F.
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(utf8[i + 1]));
            // U+0085 arrives as C2 85 and leaves as \x85; the extra step then skips the byte
            // already used.
            out += hex;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
