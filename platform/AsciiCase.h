#pragma once
// Internal to the platform layer: names that match without regard to upper
// and lower case. Only ASCII letters fold, so the bytes of a multi-byte UTF-8
// character always compare exactly.
#include <string_view>

namespace platform {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace platform
