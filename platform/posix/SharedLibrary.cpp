#include "platform/SharedLibrary.h"

#include "platform/ProgramPath.h"

#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

namespace platform {

namespace {

bool IsRegularFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file of that name beside the program or in a directory of
// LD_LIBRARY_PATH, where the loader looks first; empty when there is none
// (the loader's own cache is not searched).
std::string FindLibraryFile(const std::string &fileName)
{
    std::string list = GetProgramDirectory();
    if (const char *path = std::getenv("LD_LIBRARY_PATH"))
        list = list + ":" + path;
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string directory = list.substr(start, end - start);
        if (!directory.empty() && IsRegularFile(directory + "/" + fileName))
            return directory + "/" + fileName;
        start = end + 1;
    }
    return std::string();
}

} // namespace

SharedLibraryHandle LoadSharedLibrary(const std::string &fileName, CSharedLibraryFailure &failure)
{
    failure = CSharedLibraryFailure{};
    ::dlerror();
    SharedLibraryHandle library = LoadSharedLibrary(fileName);
    if (library != nullptr)
        return library;
    const char *reason = ::dlerror();
    failure.m_strReason = reason != nullptr ? reason : "not a bare file name";
    failure.m_strPath = FindLibraryFile(fileName);
    return nullptr;
}

SharedLibraryHandle LoadSharedLibrary(const std::string &fileName)
{
    // A name with a directory part would bypass the search order.
    if (fileName.empty() || fileName.find('/') != std::string::npos)
        return nullptr;
    const int flags = RTLD_NOW | RTLD_LOCAL;

    const std::string directory = GetProgramDirectory();
    if (!directory.empty()) {
        const std::string besideProgram = directory + "/" + fileName;
        // As with the system's own search, the first file found is the one
        // used: a file here that cannot be loaded is a failure, not a reason
        // to look further.
        if (IsRegularFile(besideProgram))
            return ::dlopen(besideProgram.c_str(), flags);
    }
    return ::dlopen(fileName.c_str(), flags);
}

void *GetSharedLibrarySymbol(SharedLibraryHandle library, const char *name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return ::dlsym(library, name);
}

void *GetSharedLibraryOrdinal(SharedLibraryHandle, unsigned) { return nullptr; }

void *GetSharedLibraryExport(SharedLibraryHandle library, unsigned, const char *name)
{
    // ELF exports by name only.
    return GetSharedLibrarySymbol(library, name);
}

void FreeSharedLibrary(SharedLibraryHandle library)
{
    if (library != nullptr)
        ::dlclose(library);
}

} // namespace platform
