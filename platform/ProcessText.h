#pragma once
// The program's 8-bit texts are in the process character set: UTF-8 on
// Linux, the ANSI code page on Windows. Its own tables (string table,
// messages) and a UTF-16 profile are edited in UTF-8; these convert between
// the two, one implementation per system.
#include <string>
#include <string_view>

namespace platform {

// On Linux both keep the bytes as they are; on Windows a character the code
// page lacks becomes '?', as the system's ANSI functions convert it.
std::string ProcessTextToUtf8(std::string_view text);
std::string Utf8ToProcessText(std::string_view text);

} // namespace platform
