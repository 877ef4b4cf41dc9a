#pragma once
// Included ahead of every test source of the Windows build: the few POSIX
// calls the platform-free tests use to make temporary directories and set
// environment variables, on the C runtime's equivalents.
#ifdef _WIN32

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>

inline char *mkdtemp(char *pattern)
{
    const std::size_t length = std::strlen(pattern);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // _mktemp_s replaces the X's in place, so each try starts afresh.
        std::memset(pattern + length - 6, 'X', 6);
        if (_mktemp_s(pattern, length + 1) != 0)
            return nullptr;
        if (_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

inline int setenv(const char *name, const char *value, int overwrite)
{
    if (!overwrite && std::getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char *name)
{
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

#endif
