#pragma once
// The system's message texts for status numbers (German, like the rest of the
// user interface).
#include <cstdint>
#include <string>

namespace platform {

// The message text of a status number: a Windows error code, or an HRESULT
// (0x8007xxxx carries a Windows error code). Empty when there is none.
std::string GetSystemMessageText(std::uint32_t code);

} // namespace platform
