#include "platform/SharedLibrary.h"

#include "platform/ProgramPath.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

bool IsRegularFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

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
