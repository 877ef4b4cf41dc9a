#pragma once
// Loading shared libraries by file name, in place of LoadLibraryA,
// GetProcAddress and FreeLibrary.
#include <string>

namespace platform {

using SharedLibraryHandle = void *;

// Loads a library by its bare file name (no directory part): a regular file of
// that name in the program's own directory is used first; otherwise the
// dynamic loader's standard search decides (LD_LIBRARY_PATH, the system's
// library directories). nullptr when it cannot be loaded.
SharedLibraryHandle LoadSharedLibrary(const std::string &fileName);

// Why a library could not be loaded.
struct CSharedLibraryFailure
{
    std::string m_strPath;    // the file the search found; empty when it found none
    std::string m_strReason;  // the system's reason
    std::string m_strNote;    // for a Windows image of the other bitness, which program it needs
};

// LoadSharedLibrary, telling why when it fails.
SharedLibraryHandle LoadSharedLibrary(const std::string &fileName, CSharedLibraryFailure &failure);

// Address of an exported symbol, or nullptr when the library has none.
void *GetSharedLibrarySymbol(SharedLibraryHandle library, const char *name);

// Address of the export with this ordinal number, or nullptr when the
// library has none; always nullptr where libraries have no ordinals (ELF).
void *GetSharedLibraryOrdinal(SharedLibraryHandle library, unsigned ordinal);

// An export of a library whose functions the system binds by ordinal where
// it has ordinals (Windows: the name is then not looked at) and by name
// elsewhere.
void *GetSharedLibraryExport(SharedLibraryHandle library, unsigned ordinal, const char *name);

// Releases one load of the library; nullptr is ignored.
void FreeSharedLibrary(SharedLibraryHandle library);

} // namespace platform
