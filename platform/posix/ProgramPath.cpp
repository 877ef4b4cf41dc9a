#include "platform/ProgramPath.h"

#include "platform/PathParts.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel marks the link of a program file that was replaced or removed
// while running; the profile still belongs beside the original name.
constexpr char kDeletedSuffix[] = " (deleted)";

std::string ReadLink(const char *link)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink(link, buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        // Possibly cut: try again with more room.
        buffer.resize(buffer.size() * 2);
    }
}

bool PathExists(const std::string &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string GetProgramFilePath()
{
    std::string path = ReadLink("/proc/self/exe");
    const std::string suffix = kDeletedSuffix;
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0
        && !PathExists(path)) {
        path.resize(path.size() - suffix.size());
    }
    return path;
}

std::string GetProgramDirectory()
{
    // An unknown program path (no '/') gives an empty directory, never the
    // working directory, where anyone could have put a library of the node's
    // names.
    return platform::SplitPath(GetProgramFilePath()).directory;
}

} // namespace platform
