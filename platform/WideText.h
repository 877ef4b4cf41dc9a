#pragma once
// Windows only: texts between the program's 8-bit strings (the ANSI code
// page), UTF-16 (the wide system calls, BSTRs) and UTF-8 (the program's own
// tables and templates). Embedded NULs are kept; a text that does not
// convert comes back empty.
#include <string>

namespace platform {

std::wstring WideFromAnsi(const std::string &text);
std::wstring WideFromUtf8(const std::string &text);
// Characters the code page lacks become '?'.
std::string AnsiFromWide(const std::wstring &text);
std::string AnsiFromUtf8(const std::string &text);
std::string Utf8FromWide(const std::wstring &text);

} // namespace platform
