#pragma once
// Stepping through an 8-bit text by characters of the process character set.
// On Linux that is UTF-8, where no byte of a multi-byte character is below
// 0x80, so the ASCII bytes of separators and dots are found byte by byte.
// On Windows it is the ANSI code page, which may be a double-byte one (932,
// 936, 949, 950) whose second bytes include '\' (0x5C): there a lead byte
// starts a character of two bytes.
#include <cstddef>
#include <string_view>

namespace platform {

// The length in bytes of the character that starts at text[i] (i below the
// size): 1, or 2 for a lead byte followed by its second byte.
std::size_t CharacterLength(std::string_view text, std::size_t i);

// The index of the last character that is one of the ASCII characters in
// wanted, npos when there is none.
std::size_t FindLastAsciiOf(std::string_view text, std::string_view wanted);

} // namespace platform
