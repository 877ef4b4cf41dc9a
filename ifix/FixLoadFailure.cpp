// A node library that is missing, or there but cannot be loaded, leaves the
// node undetected; what went wrong is kept for the trace and the system log,
// so that a library of the other bitness is named as such.
#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"

platform::SharedLibraryHandle LoadFixLibrary(CFixAccessState &state, const char *name)
{
    platform::CSharedLibraryFailure failure;
    platform::SharedLibraryHandle library = platform::LoadSharedLibrary(name, failure);
    if (library != nullptr)
        return library;
    if (failure.m_strPath.empty()) {
        state.m_strLoadFailure = std::string(name) + " not found: " + failure.m_strReason;
        return nullptr;
    }
    state.m_strLoadFailure =
        std::string(name) + " (" + failure.m_strPath + ") cannot be loaded: " + failure.m_strReason;
    if (!failure.m_strNote.empty())
        state.m_strLoadFailure += "; " + failure.m_strNote;
    return nullptr;
}

std::string GetFixLoadFailure()
{
    return FixAccessState().m_strLoadFailure;
}
