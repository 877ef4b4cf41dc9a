#pragma once
// Questions about files in the file system.
#include <string>

// True if the name matches an entry that is no directory. The last path
// component may hold the wildcards '*' and '?'; then the first match by name
// decides.
bool FileExists(const std::string &name);
