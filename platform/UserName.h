#pragma once
// The name of the user the program runs as, for files kept per user beside a
// profile that several users share. Only letters, digits, '.', '-' and '_'
// are kept (others become '_'), so it is safe in a file name; never empty.
#include <string>

namespace platform {

std::string CurrentUserName();

// The name made safe for a file name, as above.
std::string FileNameSafeUserName(const std::string &name);

} // namespace platform
