#pragma once
// Text for a log that people read line by line (the system log, the Event
// Log, the trace viewer's output): a text from outside, such as an alarm's
// description, must not start a line of its own that looks like one of the
// program's, nor send a terminal its escape sequences. Every control
// character (the C0 range with tab, line feed, carriage return and escape,
// and DEL) is written as \xNN; in UTF-8 text the C1 controls U+0080 to
// U+009F too (their two bytes as \xC2\xNN), and a byte 0x80 to 0x9F that
// starts no UTF-8 character. Everything else stays as it is, so that a text
// reads as it was.
#include <string>
#include <string_view>

namespace platform {

enum class LogCharset
{
    // UTF-8, or bytes of a single-byte code page read as UTF-8 (Linux).
    Utf8,
    // The ANSI code page, where 0x80 to 0x9F are letters and signs (Windows).
    AnsiCodePage,
};

// How the system's logs read the program's bytes.
#ifdef _WIN32
constexpr LogCharset kSystemLogCharset = LogCharset::AnsiCodePage;
#else
constexpr LogCharset kSystemLogCharset = LogCharset::Utf8;
#endif

std::string EscapeControlCharacters(std::string_view text, LogCharset charset = kSystemLogCharset);

// The same for one line of the program's output that ends in a line feed:
// the line feed at its end stays, every other is written as \x0A.
std::string EscapeControlCharactersInLine(std::string_view line,
                                          LogCharset charset = kSystemLogCharset);

} // namespace platform
