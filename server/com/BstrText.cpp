/*
 * Converts between 8-bit texts and BSTRs by way of wide strings.
 */
#include "server/com/BstrText.h"

#include "platform/WideText.h"

BSTR BstrFromAnsi(const std::string &text)
{
    const std::wstring wide = platform::WideFromAnsi(text);
    // The explicit length keeps embedded null characters.
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string AnsiFromBstr(BSTR text)
{
    if (text == nullptr)
        return {};
    // SysStringLen reads the stored length, so the text isn't cut at a null character.
    return platform::AnsiFromWide(std::wstring(text, SysStringLen(text)));
}
