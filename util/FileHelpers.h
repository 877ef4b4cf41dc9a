#pragma once
// Questions about files in the file system.
#include <string>

// True if the name matches an entry that is no plain directory (on Windows
// a directory that carries a further attribute, read-only, hidden, archive,
// ..., counts as found; see platform/FileFind.h). The last path component
// may hold the wildcards '*' and '?'; then the first match decides.
bool FileExists(const std::string &name);
