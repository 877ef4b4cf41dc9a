#pragma once
// The serving norvicaster-sim.exe's operator commands from inside a soak.
#include "sim/paging/win32/SimControlPipe.h"

#include <windows.h>

#include <string>
#include <vector>

// One operator command to the serving simulator over its control pipe, as
// `norvicaster-sim.exe WORDS...` sends it, without starting a process for it
// (under Wine that start costs more than the program's whole poll tick). A
// request is the words, each ended by a NUL; the answer begins with the exit
// status as one digit. True for status 0.
inline bool SimControl(const std::vector<std::string> &words)
{
    const wchar_t *name = kSimPipeName;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 50 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        pipe =
            CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(name, 200);
        else if (pipe == INVALID_HANDLE_VALUE)
            return false;
    }
    if (pipe == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    std::string request;
    for (const std::string &word : words)
        request += word + '\0';
    DWORD bytes = 0;
    char answer[4096];
    const bool sent =
        WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &bytes, nullptr);
    const BOOL read = sent ? ReadFile(pipe, answer, sizeof answer, &bytes, nullptr) : FALSE;
    CloseHandle(pipe);
    return (read || GetLastError() == ERROR_MORE_DATA) && bytes > 0 && answer[0] == '0';
}
