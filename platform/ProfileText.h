#pragma once
// The text of a profile file (INI format): "[section]" header lines and
// "key=value" entry lines. Section and key names match without regard to
// upper and lower case (ASCII letters); the first matching section and, in
// it, the first matching key count. Lines end in CR LF; LF or CR alone end a
// line too. Lines starting with ';' or '#' are comments; a line "[name"
// without its ']' is no header. A file that starts with FF FE is UTF-16
// (ProfileEncoding.h) and stays so when written.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of a key as a reader sees it: the blanks, tabs, vertical tabs
// and form feeds before and after it removed, then one pair of double or
// single quotes enclosing the whole value removed (blanks inside them
// kept). Nothing when the section or key is missing, or when the key's line
// has no '='; the empty text for a key present with an empty value.
std::optional<std::string> FindProfileValue(std::string_view contents, std::string_view section,
                                            std::string_view key);

// The contents with the key set to the value: an existing entry (also one
// without '=') is replaced,
// a new key goes behind the last entry of its section, a new section goes to
// the end. All other bytes are kept as they were. Nothing when the names or
// the value cannot be stored (empty or blank-edged names, a line break or NUL
// anywhere, ']' in a section name, '=' in a key, a key that would read as a
// comment or a section header).
std::optional<std::string> SetProfileValue(std::string_view contents, std::string_view section,
                                           std::string_view key, std::string_view value);

// The number that the value's leading decimal digits form, after an optional
// sign, clamped to the 32-bit range; 0 when there are no digits.
int ParseProfileInt(std::string_view value);

} // namespace platform
