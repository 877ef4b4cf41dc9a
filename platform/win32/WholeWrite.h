#pragma once
// Internal to the Windows implementations: a write that goes on until every
// byte is written, as the file writers all need it.
#include <windows.h>

#include <string_view>

namespace platform::win32 {

// Writes all of data at the file's position, in pieces of at most 1 GiB
// (WriteFile takes a 32-bit size); false when a write fails or writes
// nothing.
bool WriteAll(HANDLE file, std::string_view data);

} // namespace platform::win32
