#pragma once
// The identifiers under which the paging server is created and spoken to.
// Built in are those of the Norvicaster server; a site whose server
// registers others names them in the profile, in an optional section:
//
//   [Norvicaster]
//   ClassId={2957AFD9-FE64-4988-9658-6EB3A3D9F2B8}      (or a ProgID)
//   InterfaceId={E34C0FED-F259-457F-B7B7-D9548F189CB2}
//   EventInterfaceId={F1443205-1D74-4772-9AD8-3E8002502282}
//
// A key that is missing or empty keeps its built-in value.
#include <windows.h>

#include <string>

struct NorvicasterIds
{
    CLSID clsid;
    IID iid;
    IID eventIid;
};

inline constexpr char kNorvicasterSection[] = "Norvicaster";
inline constexpr char kClassIdKey[] = "ClassId";
inline constexpr char kInterfaceIdKey[] = "InterfaceId";
inline constexpr char kEventInterfaceIdKey[] = "EventInterfaceId";

NorvicasterIds DefaultNorvicasterIds();

// Reads the section of the profile at profilePath into ids. S_OK; or, when a
// key's text names no identifier, CO_E_CLASSSTRING (the class) or
// CO_E_IIDSTRING (an interface) with that key in badKey, and ids unchanged.
HRESULT ReadNorvicasterIds(const std::string &profilePath, NorvicasterIds &ids, std::string &badKey);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string GuidText(const GUID &guid);
