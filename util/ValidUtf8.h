#pragma once
// The program's texts are UTF-8 as a rule, but alarm texts from the node may
// hold single Windows-1252 bytes. Where a text must be valid UTF-8 (the bus,
// the window), those bytes are carried over as the characters they stand
// for, so no command is ever refused for its encoding and the window shows
// what the bus carries.
#include <string>

// Valid UTF-8 sequences are kept byte for byte; every other byte is read as
// Windows-1252 and written as UTF-8. The text ends at its first NUL byte, as
// the program's 8-bit strings do.
std::string ToValidUtf8(const std::string &text);
