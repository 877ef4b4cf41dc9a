#include "platform/LogText.h"

#include <cstdio>

namespace platform {

namespace {

void AppendEscaped(std::string &out, unsigned char byte)
{
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    out += code;
}

// The length of the UTF-8 character at `at`, or 0 when no whole one starts
// there (overlong forms and surrogates count as none).
std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

} // namespace

std::string EscapeControlCharacters(std::string_view text, LogCharset charset)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) {
            AppendEscaped(out, byte);
            ++at;
            continue;
        }
        if (byte < 0x80 || charset == LogCharset::AnsiCodePage) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        const std::size_t length = Utf8Length(text, at);
        const bool c1 =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (length == 0 || c1) {
            // A lone byte of the C1 range is one to an eight-bit terminal.
            const std::size_t count = c1 ? 2 : 1;
            for (std::size_t i = 0; i < count; ++i) {
                const auto each = static_cast<unsigned char>(text[at + i]);
                if (c1 || each <= 0x9F)
                    AppendEscaped(out, each);
                else
                    out += static_cast<char>(each);
            }
            at += count;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

std::string EscapeControlCharactersInLine(std::string_view line, LogCharset charset)
{
    const bool endsLine = !line.empty() && line.back() == '\n';
    std::string out =
        EscapeControlCharacters(endsLine ? line.substr(0, line.size() - 1) : line, charset);
    if (endsLine)
        out += '\n';
    return out;
}

} // namespace platform
