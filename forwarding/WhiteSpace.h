#pragma once
#include <string>

// The text without blanks, tabs, line feeds, vertical tabs, form feeds and
// carriage returns at either end.
std::string TrimWhiteSpace(const std::string &text);
