#pragma once
// The program's 8-bit texts (the ANSI code page) at the COM boundary.
#include <windows.h>

#include <string>

// A BSTR holding the text; nullptr only when memory ran out for a text that
// is not empty. The caller frees it.
BSTR BstrFromAnsi(const std::string &text);

// The BSTR's text in the ANSI code page; characters the code page lacks
// become '?'. A null BSTR is the empty text.
std::string AnsiFromBstr(BSTR text);
