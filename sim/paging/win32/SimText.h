#pragma once
// Texts of the Windows simulator: UTF-8 inside, UTF-16 at COM and the
// command line, the ANSI code page on the console.
#include <string>

std::string Utf8FromWide(const std::wstring &text);
std::wstring WideFromUtf8(const std::string &text);
// For printing: characters the ANSI code page lacks become '?'.
std::string AnsiFromUtf8(const std::string &text);
// An environment variable of the process in UTF-8; empty when it is not set.
std::string EnvironmentUtf8(const char *name);
