#include "platform/ProgramPath.h"

#include "SystemText.h"

#include <windows.h>

namespace platform {

std::string GetProgramFilePath()
{
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A full buffer means the name may have been cut: try again with more room.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetProgramDirectory()
{
    // An unknown program path gives an empty directory, never the working
    // directory, where anyone could have put a library of the node's names.
    const std::string path = GetProgramFilePath();
    const std::size_t separator = platform::win32::LastSeparator(path);
    if (separator == std::string::npos)
        return {};
    // The root of a drive keeps its separator ("C:\").
    if (separator == 2 && path[1] == ':')
        return path.substr(0, 3);
    return path.substr(0, separator);
}

} // namespace platform
