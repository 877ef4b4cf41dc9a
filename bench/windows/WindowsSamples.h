#pragma once
// Samples of a process under Wine or Windows for the soaks: its working set,
// kernel handles, GDI and USER objects and the journals' size, written as
// CSV, and the summary of a run from its first tenth on.
#include "bench/windows/WindowsBenchSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct WindowsSample
{
    long alarms = 0;
    double seconds = 0;
    long workingSetKb = -1;
    long handles = -1;
    long gdiObjects = -1;
    long userObjects = -1;
    long journalBytes = 0;
    // Under Wine, the Unix descriptors of this process (its open files,
    // pipes and sockets); -1 on Windows or for another process.
    long unixDescriptors = -1;
};

// Wine shows the Unix file system as drive Z:, so a program under it can
// count its own Unix descriptors: Wine's handle count answers 0, and a
// handle to a file, pipe or socket left open keeps a descriptor open.
inline long WineUnixDescriptors()
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\self\\fd\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    long count = 0;
    do {
        if (found.cFileName[0] != '.')
            ++count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

// Bytes of the journals in the user's %LOCALAPPDATA%\Quorvel, where the
// program under test keeps them.
inline long JournalBytes()
{
    char local[MAX_PATH] = {};
    const DWORD size = GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
    if (size == 0 || size >= sizeof local)
        return 0;
    std::error_code error;
    long bytes = 0;
    for (std::filesystem::directory_iterator it(std::filesystem::path(local) / "Quorvel", error),
         end;
         !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".journal") {
            const auto fileSize = std::filesystem::file_size(it->path(), error);
            bytes += error ? 0 : static_cast<long>(fileSize);
            error.clear();
        }
    }
    return bytes;
}

inline WindowsSample TakeSample(HANDLE process, long alarms, double seconds)
{
    WindowsSample sample;
    sample.alarms = alarms;
    sample.seconds = seconds;
    sample.workingSetKb = WorkingSetKb(process);
    DWORD handles = 0;
    if (GetProcessHandleCount(process, &handles))
        sample.handles = static_cast<long>(handles);
    sample.gdiObjects = static_cast<long>(GetGuiResources(process, GR_GDIOBJECTS));
    sample.userObjects = static_cast<long>(GetGuiResources(process, GR_USEROBJECTS));
    sample.journalBytes = JournalBytes();
    if (process == GetCurrentProcess())
        sample.unixDescriptors = WineUnixDescriptors();
    return sample;
}

inline void WriteSamples(const std::string &path, const std::vector<WindowsSample> &samples)
{
    std::ofstream csv(path);
    csv << "alarms,seconds,working_set_kb,handles,gdi_objects,user_objects,journal_bytes,"
           "unix_descriptors\n";
    for (const WindowsSample &s : samples)
        csv << s.alarms << ',' << s.seconds << ',' << s.workingSetKb << ',' << s.handles << ','
            << s.gdiObjects << ',' << s.userObjects << ',' << s.journalBytes << ','
            << s.unixDescriptors << '\n';
}

inline void PrintSummary(const std::vector<WindowsSample> &samples, long total)
{
    auto tenth = std::find_if(samples.begin(), samples.end(),
                              [&](const WindowsSample &s) { return s.alarms >= total / 10; });
    if (tenth == samples.end())
        tenth = samples.begin();
    WindowsSample highest;
    for (auto it = tenth; it != samples.end(); ++it) {
        highest.workingSetKb = std::max(highest.workingSetKb, it->workingSetKb);
        highest.handles = std::max(highest.handles, it->handles);
        highest.gdiObjects = std::max(highest.gdiObjects, it->gdiObjects);
        highest.userObjects = std::max(highest.userObjects, it->userObjects);
        highest.journalBytes = std::max(highest.journalBytes, it->journalBytes);
        highest.unixDescriptors = std::max(highest.unixDescriptors, it->unixDescriptors);
    }
    const WindowsSample &end = samples.back();
    std::printf("%-44s %12s %12s %12s\n", "", "first tenth", "highest", "end");
    const auto row = [](const char *name, long a, long b, long c) {
        std::printf("%-44s %12ld %12ld %12ld\n", name, a, b, c);
    };
    row("working set, kB", tenth->workingSetKb, highest.workingSetKb, end.workingSetKb);
    row("kernel handles", tenth->handles, highest.handles, end.handles);
    row("GDI objects", tenth->gdiObjects, highest.gdiObjects, end.gdiObjects);
    row("USER objects", tenth->userObjects, highest.userObjects, end.userObjects);
    row("journal, bytes", tenth->journalBytes, highest.journalBytes, end.journalBytes);
    if (end.unixDescriptors >= 0)
        row("Unix descriptors (Wine)", tenth->unixDescriptors, highest.unixDescriptors,
            end.unixDescriptors);
    std::printf("%-44s %12ld\n", "working set growth after the first tenth, kB",
                highest.workingSetKb - tenth->workingSetKb);
}
