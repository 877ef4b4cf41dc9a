/*
 * Supplies the identifiers the server is created with, built in or overridden by profile text, and
 * formats a GUID as text. An override counts only if its text is not empty, and the caller's set
 * changes only when every override has parsed.
 */
#include "server/com/NorvicasterIds.h"

#include "platform/WideText.h"
#include "settings/Profile.h"

#include <cstdio>

namespace {

// Copied from the type library's declarations so that this file needs no
// generated header.
constexpr CLSID kServerClsid = {0x2957afd9, 0xfe64, 0x4988, {0x96, 0x58, 0x6e, 0xb3, 0xa3, 0xd9, 0xf2, 0xb8}};
constexpr IID kServerIid = {0xe34c0fed, 0xf259, 0x457f, {0xb7, 0xb7, 0xd9, 0x54, 0x8f, 0x18, 0x9c, 0xb2}};
constexpr IID kEventsIid = {0xf1443205, 0x1d74, 0x4772, {0x9a, 0xd8, 0x3e, 0x80, 0x02, 0x50, 0x22, 0x82}};

bool ParseIid(const std::string &text, IID &iid)
{
    std::wstring wide = platform::WideFromAnsi(text);
    return SUCCEEDED(IIDFromString(wide.data(), &iid));
}

// A class is named by its identifier or by its ProgID.
bool ParseClsid(const std::string &text, CLSID &clsid)
{
    // CLSIDFromString looks a ProgID up in the registry, so a well-formed name that is not
    // registered fails here too.
    std::wstring wide = platform::WideFromAnsi(text);
    return SUCCEEDED(CLSIDFromString(wide.data(), &clsid));
}

} // namespace

NorvicasterIds DefaultNorvicasterIds()
{
    return NorvicasterIds{kServerClsid, kServerIid, kEventsIid};
}

HRESULT ReadNorvicasterIds(const std::string &profilePath, NorvicasterIds &ids, std::string &badKey)
{
    const CProfile profile(profilePath);
    // Works on a copy, so a bad second key does not leave the caller with a mix of old and new
    // identifiers.
    NorvicasterIds read = ids;
    const std::string classId = profile.GetString(kNorvicasterSection, kClassIdKey, "");
    if (!classId.empty() && !ParseClsid(classId, read.clsid)) {
        badKey = kClassIdKey;
        return CO_E_CLASSSTRING;
    }
    const struct
    {
        const char *key;
        IID *target;
    } interfaces[] = {{kInterfaceIdKey, &read.iid}, {kEventInterfaceIdKey, &read.eventIid}};
    // Checked in table order: if both texts are bad, badKey names the interface key.
    for (const auto &entry : interfaces) {
        const std::string text = profile.GetString(kNorvicasterSection, entry.key, "");
        if (!text.empty() && !ParseIid(text, *entry.target)) {
            badKey = entry.key;
            return CO_E_IIDSTRING;
        }
    }
    ids = read;
    return S_OK;
}

std::string GuidText(const GUID &guid)
{
    // The text is always 38 characters, 39 with the terminator. kServerClsid gives
    // {2957AFD9-FE64-4988-9658-6EB3A3D9F2B8}.
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}
