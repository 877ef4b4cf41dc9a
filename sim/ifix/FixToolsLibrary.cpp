// FIXTOOLS.DLL of the simulated node: announcements, status texts, version.
#include "ifix/FixLibraryAbi.h"
#include "sim/ifix/LibrarySupport.h"

#include <algorithm>
#include <cstring>

using namespace fixsim;

namespace {

// Shared by the exports below; Lock() must be held around Acquire and any use of Store, as Serve
// does itself.
LibraryConnection g_connection;

// Common path of FixAnnounce and FixWithdraw, which differ only in present. A null name is
// answered before the lock is taken or the database opened.
std::int32_t Announce(uintptr_t window, const char *appName, bool present)
{
    if (appName == nullptr)
        return kStatusInvalidArgument;
    return g_connection.Serve([&](NodeStore &store) {
        store.SetAnnouncement(appName, window, present);
        return static_cast<int>(kStatusOk);
    });
}

} // namespace

FIXSIM_EXPORT int32_t FIX_CALL FixAnnounce(uintptr_t window, int32_t ten, const char *appName)
{
    if (CallLogEnabled())
        LogCall("FIXTOOLS.DLL FixAnnounce " + std::to_string(window) + " " + std::to_string(ten) + " "
            + Printable(appName));
    return Announce(window, appName, true);
}

FIXSIM_EXPORT int32_t FIX_CALL FixWithdraw(uintptr_t window, const char *appName)
{
    if (CallLogEnabled())
        LogCall("FIXTOOLS.DLL FixWithdraw " + std::to_string(window) + " " + Printable(appName));
    return Announce(window, appName, false);
}

// Has no way to report an error, so a usable buffer gets a terminated text even when the store
// throws.
FIXSIM_EXPORT void FIX_CALL FixStatusText(int32_t status, char *buffer, int32_t size)
{
    if (CallLogEnabled())
        LogCall("FIXTOOLS.DLL FixStatusText " + std::to_string(status) + " " + std::to_string(size));
    if (buffer == nullptr || size <= 0)
        return;
    std::string text;
    // No exception may cross into the C caller; the fallback text needs no database.
    try {
        std::lock_guard<std::mutex> lock(g_connection.Lock());
        // Without the database the node still knows its own texts.
        g_connection.Acquire();
        text = g_connection.Store().StatusText(status);
    } catch (...) {
        text = BuiltInStatusText(status);
    }
    // One byte is kept for the terminator: size 4 cuts "Error" to "Err", and size 1 gives an empty
    // string.
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

FIXSIM_EXPORT void FIX_CALL FixVersion(uint32_t *version, uint32_t *unused)
{
    if (CallLogEnabled())
        LogCall("FIXTOOLS.DLL FixVersion");
    if (unused != nullptr)
        *unused = 0;
    if (version == nullptr)
        return;
    *version = 0;
    // Zero is the answer for any failure, since the function returns no status. Unlike
    // FixStatusText, this reads the store only after Acquire succeeds.
    try {
        std::lock_guard<std::mutex> lock(g_connection.Lock());
        if (g_connection.Acquire() == kStatusOk)
            *version = g_connection.Store().Version();
    } catch (...) {
        *version = 0;
    }
}
