#pragma once
// The program's 8-bit texts (the ANSI code page) at the COM boundary.
#include <windows.h>

#include <string>

// The text in UTF-16, byte for byte through the ANSI code page (embedded
// NULs kept).
std::wstring WideFromAnsi(const std::string &text);

// A BSTR holding the text; nullptr only when memory ran out for a text that
// is not empty. The caller frees it.
BSTR BstrFromAnsi(const std::string &text);

// The BSTR's text in the ANSI code page; characters the code page lacks
// become '?'. A null BSTR is the empty text.
std::string AnsiFromBstr(BSTR text);
