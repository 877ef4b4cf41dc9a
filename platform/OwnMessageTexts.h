#pragma once
// Internal to the platform layer: the program's own German texts for the
// status numbers it reports, in UTF-8. They stand in where the system has no
// text of its own (Linux has none; Wine lacks several).
#include <cstdint>
#include <string>

namespace platform {

// Empty when the table has no text for the code.
std::string GetOwnMessageText(std::uint32_t code);

} // namespace platform
