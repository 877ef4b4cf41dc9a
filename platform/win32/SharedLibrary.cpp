#include "platform/SharedLibrary.h"

#include <windows.h>

namespace {

// Takes the current directory out of the system's library search once for
// the whole process: anyone may put a library of the node's names there.
void KeepCurrentDirectoryOutOfSearch()
{
    static const bool done = SetDllDirectoryA("") != FALSE;
    (void)done;
}

} // namespace

SharedLibraryHandle LoadSharedLibrary(const std::string &fileName)
{
    // A name with a directory or drive part would bypass the search order.
    if (fileName.empty() || fileName.find_first_of("\\/:") != std::string::npos)
        return nullptr;
    KeepCurrentDirectoryOutOfSearch();
    // The system's search starts in the program's directory, then the
    // system directories and PATH, where a node installs its libraries.
    // No error box for a library that cannot be loaded: the caller reports it.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(fileName.c_str());
    SetErrorMode(previous);
    return reinterpret_cast<SharedLibraryHandle>(module);
}

void *GetSharedLibrarySymbol(SharedLibraryHandle library, const char *name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void *GetSharedLibraryOrdinal(SharedLibraryHandle library, unsigned ordinal)
{
    // An ordinal is a 16-bit number, and 0 names no export.
    if (library == nullptr || ordinal == 0 || ordinal > 0xFFFF)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library),
                                                   MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
}

void *GetSharedLibraryExport(SharedLibraryHandle library, unsigned ordinal, const char *)
{
    return GetSharedLibraryOrdinal(library, ordinal);
}

void FreeSharedLibrary(SharedLibraryHandle library)
{
    if (library != nullptr)
        FreeLibrary(static_cast<HMODULE>(library));
}
