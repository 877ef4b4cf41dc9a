#pragma once
// What the Windows soak and bench share: the world's node file, alarms
// and the working set of a process.
#include "sim/ifix/NodeStore.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <string>

// The world names the node's file in this process's environment, which the
// C run-time's copy does not see.
inline std::string NodeDatabase()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("QUORVEL_FIXSIM_DB", path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// -1 when it cannot be read.
inline long WorkingSetKb(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    return GetProcessMemoryInfo(process, &memory, sizeof memory)
        ? static_cast<long>(memory.WorkingSetSize / 1024)
        : -1;
}
