#pragma once
// The system's message text of an error code, as the status line shows it.
#include <cstdint>
#include <string>

// Without the blanks and line ends the system puts around it; empty for an
// unknown code.
std::string GetSystemErrorText(std::uint32_t code);
