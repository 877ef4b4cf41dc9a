/*
 * Drives the simulator from a COM test: each operator command becomes a child process whose exit
 * code and printed text come back to the caller. RunSim launches it with a pipe, waits in
 * PumpUntil so calls into this thread's apartment still get dispatched, then drains the pipe.
 * SimList, EndSim and EnsureSimRegistered build on RunSim, while StartSim leaves both the waiting
 * and closing the handle to its caller. Whether a server is up is read from a named mutex and a
 * named pipe, so one that COM started is found too.
 */
#include "tests/windows/com/ComTestWorld.h"

#include "sim/paging/win32/SimControlPipe.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr wchar_t kClassKey[] = L"CLSID\\{2957AFD9-FE64-4988-9658-6EB3A3D9F2B8}\\LocalServer32";

std::wstring Widen(const std::string &text)
{
    // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// One argument as the C runtime's parser reads it back.
std::wstring Quote(const std::wstring &word)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote, so a run of n there becomes 2n+1: a\"b
        // is written a\\\"b. Elsewhere they stay single.
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // A trailing run is doubled, or its last backslash would escape the closing quote.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HANDLE Launch(const std::vector<std::string> &words, HANDLE output)
{
    std::wstring commandLine = Quote(SimProgram());
    for (const std::string &word : words)
        commandLine += L" " + Quote(Widen(word));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable buffer. Handles are
    // inherited only when there is an output to pass on.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, output != nullptr, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

} // namespace

std::wstring SimProgram()
{
    // Wine maps drive Z: to the Unix root, so the build's absolute path becomes a Windows one.
    std::wstring path = L"Z:" + Widen(NORVICASTER_SIM_EXE);
    for (wchar_t &c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

bool PumpUntil(HANDLE handle, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        // MWMO_INPUTAVAILABLE also wakes for messages already seen but still queued; without it
        // they could sit until new input came.
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &handle, static_cast<DWORD>(end - now), QS_ALLINPUT,
                                                       MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0)
            return true;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

SimRun RunSim(const std::vector<std::string> &words)
{
    SimRun run;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // Room for everything the simulator prints, so it never waits on us.
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 1 << 20))
        return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE process = Launch(words, writeEnd);
    // While this process held a write end, the read loop below would never meet the end of the
    // pipe.
    CloseHandle(writeEnd);
    if (process == nullptr) {
        CloseHandle(readEnd);
        return run;
    }
    if (PumpUntil(process, 30000)) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        run.nExitCode = static_cast<int>(code);
    } else {
        // On a timeout nExitCode stays -1; the 99 is seen by nobody here.
        TerminateProcess(process, 99);
    }
    CloseHandle(process);
    char buffer[4096];
    DWORD bytes = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &bytes, nullptr) && bytes > 0)
        run.strOut.append(buffer, bytes);
    CloseHandle(readEnd);
    return run;
}

std::vector<std::string> SimList(const std::string &word)
{
    const SimRun run = RunSim({word});
    EXPECT_EQ(run.nExitCode, 0) << run.strOut;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < run.strOut.size()) {
        std::size_t end = run.strOut.find('\n', start);
        if (end == std::string::npos)
            end = run.strOut.size();
        std::string line = run.strOut.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line != "no " + word)
            lines.push_back(line);
        // For a last line without a newline this steps past the size and ends the loop.
        start = end + 1;
    }
    return lines;
}

HANDLE StartSim(const std::vector<std::string> &words) { return Launch(words, nullptr); }

bool SimIsRunning()
{
    if (HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, kSimRunningMutexName)) {
        CloseHandle(running);
        return true;
    }
    if (WaitNamedPipeW(kSimPipeName, 0))
        return true;
    // Any other error, such as a timeout because every pipe instance is busy, still means that a
    // server exists.
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool EndSim()
{
    if (!SimIsRunning())
        return true;
    // The result is ignored, since the loop below decides by whether the server has really gone.
    RunSim({"quit"});
    const ULONGLONG end = GetTickCount64() + 15000;
    while (GetTickCount64() < end) {
        if (!SimIsRunning())
            return true;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(50);
    }
    return false;
}

bool EnsureSimRegistered()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return true;
    }
    return RunSim({"/RegServer"}).nExitCode == 0;
}

std::vector<std::string> LogLines(const std::string &path, const std::string &start)
{
    std::vector<std::string> lines;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    // With "12:00:00 send2 x" the comparison starts at character 9 and "send2 x" is kept. A file
    // that cannot be opened gives an empty list.
    while (std::getline(file, line)) {
        // "HH:MM:SS " ahead of every line.
        if (line.size() > 9 && line.compare(9, start.size(), start) == 0)
            lines.push_back(line.substr(9));
    }
    return lines;
}
