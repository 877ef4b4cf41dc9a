/*
 * Maps text numbers to fixed German texts by a linear search through a small constant table.
 */
#include "resources/StringTable.h"

#include "resources/ResourceIds.h"

namespace resources {

namespace {

struct StringEntry
{
    unsigned id;
    const char *text;
};

// Numbers should stay unique, since the search stops at the first match. The countdown text is a
// format string and needs one int.
constexpr StringEntry kStringTable[] = {
    {IDS_ABOUTBOX, "&Info über Quorvel..."},
    {IDS_FIX_NOT_FOUND, "iFIX nicht gefunden."},
    {IDS_QUIT, "&Quorvel beenden"},
    {IDS_DLL_VERSIONS, "&FIX DLL Versionen..."},
    {IDS_NOT_INSTALLED, "<nicht installiert>"},
    {IDS_SERVER_NOT_FOUND, "Norvicaster nicht gefunden"},
    {IDS_START_COUNTDOWN, "Start in %d Sekunde(n)"},
};

} // namespace

// The result points to a string literal, so it stays valid and must not be freed.
const char *FindString(unsigned id)
{
    for (const StringEntry &entry : kStringTable) {
        if (entry.id == id)
            return entry.text;
    }
    return nullptr;
}

} // namespace resources
