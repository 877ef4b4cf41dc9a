// The parts of the node access tests' set-up that speak to Windows itself.
#include "tests/ifix/IfixTestSupport.h"

#include <windows.h>

#include <ctime>
#include <fstream>

namespace fs = std::filesystem;

// A null module handle stands for the executable of the process, not for a DLL.
std::string ProgramFileName()
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return fs::path(self).filename().string();
}

fs::path BuildTreePath(const char *path)
{
    // Wine shows the Unix root as drive Z:.
    std::string native = path;
    // Only a path from the root needs the drive: "/b/lib" becomes "Z:\b\lib", while "C:/b" just
    // has its slash turned.
    if (!native.empty() && native[0] == '/')
        native = "Z:" + native;
    for (char &c : native)
        if (c == '/')
            c = '\\';
    return fs::path(native);
}

int RunProgram(const std::string &program, const std::vector<std::string> &arguments, std::string &output)
{
    output.clear();
    std::string command = "\"" + program + "\"";
    for (const std::string &argument : arguments)
        command += " \"" + argument + "\"";
    // The third field makes both pipe ends inheritable, which the child needs for the write end.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return -1;
    // The read end is taken out of the inheritance again, so it stays with this process alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info{};
    // With no application name given, the system takes the program from the first quoted part of
    // the command line. Handle inheritance must be on, or the child could not use the pipe.
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &info);
    // This process must give up its own write end before it reads. As long as one write end is
    // open, ReadFile would wait for more output and the loop below would never end.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    char buffer[512];
    DWORD got = 0;
    // ReadFile fails once the last write end is closed, which ends the loop. The output is drained
    // before the wait for the process, because a child that fills the pipe blocks until somebody
    // reads.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The C runtime writes "\r\n"; the tests compare lines.
    std::string lines;
    for (char c : output)
        if (c != '\r')
            lines += c;
    output = lines;
    return static_cast<int>(code);
}

// Writes only the ELF identification, padded to the 64 bytes of a file header, and puts the block
// straight after it without a section table.
void WriteElfFile(const fs::path &path, const std::optional<std::vector<unsigned char>> &versionBlock)
{
    // An ELF file is no library Windows can load, which is all the tests of
    // this build ask of it.
    std::string data("\x7f" "ELF\x02\x01\x01", 7);
    data.resize(64, '\0');
    if (versionBlock)
        data.append(versionBlock->begin(), versionBlock->end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void SetFileDate(const fs::path &path, int year, int month, int day)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    // The result counts seconds from 1970 in UTC. The next step turns them into 100 ns steps and
    // adds the distance from 1601, so a moment of 0 becomes 116444736000000000.
    const std::time_t moment = std::mktime(&local);
    // FILETIME counts 100 ns steps from 1601.
    const ULONGLONG ticks = static_cast<ULONGLONG>(moment) * 10000000ull + 116444736000000000ull;
    // FILETIME holds the 64-bit count as two halves, the low 32 bits first.
    FILETIME stamp{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    HANDLE file = CreateFileA(path.string().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);  // directories too
    // A failed assertion returns at once, so the invalid handle reaches neither of the calls
    // below.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path.string();
    // The null leaves the creation time as it is. EXPECT, unlike ASSERT, goes on after a failure,
    // so the handle is still closed.
    EXPECT_TRUE(SetFileTime(file, nullptr, &stamp, &stamp));
    CloseHandle(file);
}
