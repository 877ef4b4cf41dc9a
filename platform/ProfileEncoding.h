#pragma once
// A profile saved as UTF-16 (little-endian, starting with FF FE), as Windows
// editors and the Windows profile functions keep it: edited as UTF-8, so no
// character of the file is lost, and written back in UTF-16, so both sides
// can still read the file. Names and values go between UTF-8 and the
// process character set (ProcessText.h), as GetPrivateProfileStringA and
// WritePrivateProfileStringA convert them on Windows.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text of a UTF-16 profile in UTF-8 (without the byte order mark);
// nothing when the contents are not UTF-16. A surrogate without its partner
// is kept in the three-byte form, so it is written back as it was.
std::optional<std::string> DecodeUtf16Profile(std::string_view contents);

// The text as a UTF-16 profile with its byte order mark. Bytes that are not
// valid UTF-8 are taken as Windows-1252, as the window shows them.
std::string EncodeUtf16Profile(std::string_view text);

} // namespace platform
