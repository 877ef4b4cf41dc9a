#include "sim/ifix/CallLog.h"

#include <windows.h>

#include <vector>

namespace fixsim {

std::string EnvironmentValue(const char *name)
{
    // The process environment itself, which a test changes with
    // SetEnvironmentVariable or _putenv alike.
    std::vector<char> buffer(256);
    for (;;) {
        const DWORD length = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        buffer.resize(length);
    }
}

bool CallLogEnabled() { return !EnvironmentValue(kCallLogEnvironment).empty(); }

void LogCall(const std::string &line)
{
    const std::string path = EnvironmentValue(kCallLogEnvironment);
    if (path.empty())
        return;
    // Append access: every write lands at the end, so the lines of several
    // processes do not overwrite each other.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Printable(const char *text)
{
    return text == nullptr ? std::string("(null)") : std::string(text);
}

} // namespace fixsim
