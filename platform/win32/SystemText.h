#pragma once
// Internal to the Windows implementations: texts between the process's ANSI
// code page, UTF-16 (the wide system calls) and UTF-8 (the program's own
// tables), and paths cut at their last separator.
#include <string>

namespace platform::win32 {

// The ANSI text as UTF-16; empty when it does not convert.
std::wstring WidenAnsi(const std::string &text);

// UTF-8 text in the ANSI code page; characters the code page lacks become '?'.
std::string AnsiFromUtf8(const std::string &text);

// Index of the last '\' or '/' of a path, npos when it holds neither.
std::size_t LastSeparator(const std::string &path);

} // namespace platform::win32
