/*
 * Detects the node by loading its client libraries, then announces the program to it, and undoes
 * both on unloading. The result lives in the process-wide CFixAccessState: the Bind functions hand
 * out entry points only while m_hVdba is set, so without a loaded node the version is 0 and the
 * status text empty.
 */
#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"
#include "util/TextHelpers.h"

#include <cstring>

namespace {

constexpr const char *kApplicationName = "Quorvel";
constexpr std::int32_t kAnnounceCode = 10;
constexpr std::int32_t kStatusTextSize = 80;

// The cached pointers lead into the libraries freed here. Bind looks at its cache before the
// library handle, so a pointer left behind would be called after the next load.
void ReleaseBoundLibraries(CFixAccessState &state)
{
    platform::FreeSharedLibrary(state.m_hEda);
    platform::FreeSharedLibrary(state.m_hFixTools);
    state.m_hEda = nullptr;
    state.m_hFixTools = nullptr;
    state.m_pEdaReadField = nullptr;
    state.m_pEdaWriteField = nullptr;
    state.m_pEdaListTags = nullptr;
    state.m_pEdaTakeQueueItem = nullptr;
    state.m_pEdaTakeNamedQueueItem = nullptr;
    state.m_pFixAnnounce = nullptr;
    state.m_pFixWithdraw = nullptr;
    state.m_pFixStatusText = nullptr;
    state.m_pFixVersion = nullptr;
}

} // namespace

// Only stores the handle; the node gets it with the next announcement or withdrawal, so it has to
// be set before LoadFixLibraries.
void SetFixMainWindow(std::uintptr_t window)
{
    FixAccessState().m_hMainWindow = window;
}

bool LoadFixLibraries()
{
    CFixAccessState &state = FixAccessState();
    // A repeated call starts over, withdrawing the earlier announcement first.
    if (state.m_hVdba != nullptr)
        UnloadFixLibraries();

    // Probe every library, in order; nothing stays loaded.
    state.m_strLoadFailure.clear();
    for (const char *name : kFixLibraryNames) {
        platform::SharedLibraryHandle probe = LoadFixLibrary(state, name);
        // The first library that fails ends the detection while m_hVdba is still null, so the
        // layer counts as not loaded.
        if (probe == nullptr)
            return false;
        platform::FreeSharedLibrary(probe);
    }

    // This handle must be set before BindFixAnnounce below, which gives nullptr without it.
    state.m_hVdba = platform::LoadSharedLibrary(FIX_VDBA_LIBRARY);
    if (state.m_hVdba == nullptr)
        return false;
    // Only whether the name exists matters; the address is never called.
    state.m_bIsIfix =
        platform::GetSharedLibrarySymbol(state.m_hVdba, FIX_IFIX_MARKER_SYMBOL) != nullptr;
    if (!state.m_bIsIfix)
        SetAlarmQueue("Q1");

    if (FixAnnounceFn announce = BindFixAnnounce())
        announce(state.m_hMainWindow, kAnnounceCode, kApplicationName);
    return true;
}

void UnloadFixLibraries()
{
    CFixAccessState &state = FixAccessState();
    if (state.m_hVdba == nullptr)
        return;
    // Withdrawing comes first, because BindFixWithdraw needs m_hVdba set and the call needs
    // FIXTOOLS.DLL loaded.
    if (FixWithdrawFn withdraw = BindFixWithdraw())
        withdraw(state.m_hMainWindow, kApplicationName);
    platform::FreeSharedLibrary(state.m_hVdba);
    state.m_hVdba = nullptr;
    // A later detection binds anew, wherever the search then finds the libraries.
    ReleaseBoundLibraries(state);
}

std::uint32_t GetFixVersion()
{
    std::uint32_t version = 0;
    std::uint32_t unused = 0;
    if (FixVersionFn query = BindFixVersion())
        query(&version, &unused);
    return version;
}

std::string GetFixVersionText()
{
    // 0x0005000A on an iFIX node gives "iFIX 5.10".
    const std::uint32_t version = GetFixVersion();
    const unsigned major = version >> 16;
    const unsigned minor = version & 0xFFFF;
    return FormatString(FixAccessState().m_bIsIfix ? "iFIX %u.%u" : "FIX32 %u.%u", major, minor);
}

int GetLastFixStatus() { return FixAccessState().m_nLastStatus; }

std::string GetFixStatusText()
{
    FixStatusTextFn statusText = BindFixStatusText();
    if (statusText == nullptr)
        return std::string();
    // Zeroed, so that a library that writes nothing yields an empty text.
    char buffer[kStatusTextSize] = {};
    statusText(FixAccessState().m_nLastStatus, buffer, kStatusTextSize);
    // The size includes the NUL; a library that leaves none is cut there too.
    return std::string(buffer, ::strnlen(buffer, kStatusTextSize - 1));
}
