/*
 * Appends lines to a log file named by an environment variable, which is read anew on each call;
 * when it is unset or empty, or the file cannot be opened, LogCall silently does nothing.
 */
#include "sim/ifix/CallLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace fixsim {

bool CallLogEnabled()
{
    const char *path = std::getenv(kCallLogEnvironment);
    return path != nullptr && *path != '\0';
}

void LogCall(const std::string &line)
{
    const char *path = std::getenv(kCallLogEnvironment);
    if (path == nullptr || *path == '\0')
        return;
    // O_APPEND places each write at the file's current end, even when another process has just
    // added to it.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    // One write per line, so lines of several processes do not interleave.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string EnvironmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string Printable(const char *text)
{
    return text == nullptr ? std::string("(null)") : std::string(text);
}

} // namespace fixsim
