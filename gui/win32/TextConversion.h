#pragma once
// Texts between the program's 8-bit strings and the wide window functions.
// The program's own strings are in the ANSI code page; the texts of the
// dialog templates and the string table are UTF-8 source text.
#include <string>

std::wstring WideFromAnsi(const std::string &text);
// Characters the code page lacks become '?'.
std::string AnsiFromWide(const std::wstring &text);
std::wstring WideFromUtf8(const std::string &text);
