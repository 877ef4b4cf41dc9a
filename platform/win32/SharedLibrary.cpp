#include "platform/SharedLibrary.h"

#include "platform/FileContents.h"
#include "platform/PeImage.h"
#include "platform/ProgramPath.h"
#include "platform/SystemMessages.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

// Takes the current directory out of the system's library search once for
// the whole process: anyone may put a library of the node's names there.
void KeepCurrentDirectoryOutOfSearch()
{
    static const bool done = SetDllDirectoryA("") != FALSE;
    (void)done;
}

bool IsRegularFile(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string SystemDirectory(UINT(WINAPI *query)(LPSTR, UINT))
{
    char buffer[MAX_PATH] = {};
    const UINT length = query(buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// The directories the system's search looks in, in its order, without the
// current directory (taken out of the search above).
std::vector<std::string> LibrarySearchDirectories()
{
    std::vector<std::string> directories = {GetProgramDirectory(),
                                            SystemDirectory(GetSystemDirectoryA),
                                            SystemDirectory(GetWindowsDirectoryA)};
    char path[32767] = {};
    const DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    std::string list(path, length < sizeof path ? length : 0);
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        directories.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return directories;
}

// The file the system's search finds for a bare name; empty when none.
std::string FindLibraryFile(const std::string &fileName)
{
    for (std::string directory : LibrarySearchDirectories()) {
        if (directory.empty())
            continue;
        if (directory.back() != '\\' && directory.back() != '/')
            directory += '\\';
        if (IsRegularFile(directory + fileName))
            return directory + fileName;
    }
    return std::string();
}

} // namespace

SharedLibraryHandle LoadSharedLibrary(const std::string &fileName, CSharedLibraryFailure &failure)
{
    failure = CSharedLibraryFailure{};
    SharedLibraryHandle library = LoadSharedLibrary(fileName);
    if (library != nullptr)
        return library;
    const DWORD code = GetLastError();
    failure.m_strReason = platform::GetSystemMessageText(code) + " (" + std::to_string(code) + ")";
    failure.m_strPath = FindLibraryFile(fileName);
    std::string contents;
    if (!failure.m_strPath.empty()
        && platform::ReadFileContents(failure.m_strPath, contents) == platform::ReadStatus::Ok)
        failure.m_strNote = DescribeForeignPeImage(ReadPeImageKind(contents));
    return nullptr;
}

SharedLibraryHandle LoadSharedLibrary(const std::string &fileName)
{
    // A name with a directory or drive part would bypass the search order.
    if (fileName.empty() || fileName.find_first_of("\\/:") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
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

} // namespace platform
