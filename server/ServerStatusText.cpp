#include "server/ServerStatusText.h"

#include "resources/ResourceIds.h"
#include "util/TextHelpers.h"

#include <cstdint>

std::string FormatServerNotFound(HRESULT hr)
{
    const auto code = static_cast<std::uint32_t>(hr);
    return FormatResourceString(IDS_SERVER_NOT_FOUND)
        + FormatString(" (0x%08lX) ", static_cast<unsigned long>(code)) + GetSystemErrorText(code);
}
