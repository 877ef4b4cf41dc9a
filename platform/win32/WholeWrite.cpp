/*
 * Calls WriteFile until the view is empty, since one call may take only part; empty data succeeds
 * without a call.
 */
#include "WholeWrite.h"

namespace platform::win32 {

bool WriteAll(HANDLE file, std::string_view data)
{
    while (!data.empty()) {
        const DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0)
            return false;
        data.remove_prefix(written);
    }
    return true;
}

} // namespace platform::win32
