#pragma once
// Helpers shared by the regular-expression tests.
#include "regex/RegProgram.h"

#include <string>
#include <vector>

// The pattern the paging-server events are read with.
extern const char *const kEventPattern;

std::vector<unsigned char> ProgramBytes(const CRegProgram &program);
// "9C 06 15 00 ..." for readable failure messages.
std::string HexDump(const std::vector<unsigned char> &bytes);
// GoogleTest row names allow only letters, digits and '_'.
std::string RowName(const std::string &name);
