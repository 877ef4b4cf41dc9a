#pragma once
// Internal to the Linux implementations: a write that goes on until every
// byte is written, as the file writers all need it.
#include <string_view>

namespace platform::posix {

// Writes all of data at the file's position, again after an interrupted or
// short write; false when a write fails.
bool WriteAll(int fd, std::string_view data);

} // namespace platform::posix
