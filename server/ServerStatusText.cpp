/*
 * Builds status line texts from a leading message, the status in hex and the system's description.
 */
#include "server/ServerStatusText.h"

#include "resources/ResourceIds.h"
#include "util/SystemErrorText.h"
#include "util/TextHelpers.h"

#include <cstdint>

namespace {

std::string WithStatus(const std::string &text, HRESULT hr)
{
    // Going through 32 unsigned bits prevents sign extension where long has 64 bits: E_FAIL prints
    // as 0x80004005.
    const auto code = static_cast<std::uint32_t>(hr);
    return text + FormatString(" (0x%08lX) ", static_cast<unsigned long>(code)) + GetSystemErrorText(code);
}

} // namespace

std::string FormatServerNotFound(HRESULT hr)
{
    return WithStatus(FormatResourceString(IDS_SERVER_NOT_FOUND), hr);
}

std::string FormatServerCommandFailed(HRESULT hr)
{
    return WithStatus("Norvicaster-Befehl fehlgeschlagen", hr);
}
