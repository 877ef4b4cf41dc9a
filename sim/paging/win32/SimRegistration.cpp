/*
 * Writes and removes the registry entries through which COM finds the server: the class, its
 * ProgID, the interfaces and the type library. RegisterSimServer loads the type library from the
 * program itself, then writes the same keys below Software\Classes for the user and for the
 * machine and registers the library for both. The user's keys and at least one library
 * registration must succeed; a refusal of the machine's keys only changes the message.
 * UnregisterSimServer goes through both hives and ignores what it could not remove.
 */
#include "SimRegistration.h"

#include "SimComObjects.h"
#include "SimText.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kProgId[] = L"Norvicaster.Server";
constexpr wchar_t kDescription[] = L"Norvicaster Server (simulated)";
// The type library's own marshaler (oleaut32).
constexpr wchar_t kTypeLibMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";
// The type library is registered for the bitness of this build.
#ifdef _WIN64
constexpr SYSKIND kTypeLibSystem = SYS_WIN64;
#else
constexpr SYSKIND kTypeLibSystem = SYS_WIN32;
#endif

std::wstring Text(const GUID &guid)
{
    // A GUID in braces takes 38 characters and a NUL, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring ProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit is cut and the buffer size returned, so only a length below the
        // size means a complete path. Otherwise the buffer doubles, from 260 to 520 and so on.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// A null name sets the key's default value. RegCreateKeyExW also makes missing parent keys, so the
// order of the writes is free.
bool SetValue(HKEY root, const std::wstring &key, const wchar_t *name, const std::wstring &value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    // The byte count includes the ending NUL: "1.0" is stored as 4 characters, 8 bytes.
    const LONG result = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

bool WriteKeys(HKEY classes)
{
    const std::wstring clsid = L"CLSID\\" + Text(kSimClsid);
    const std::wstring libid = Text(kSimLibid);
    // The first failure stops the chain and leaves the earlier values in place. The program path
    // is quoted because it may hold spaces.
    bool ok = SetValue(classes, clsid, nullptr, kDescription)
        && SetValue(classes, clsid + L"\\LocalServer32", nullptr, L"\"" + ProgramPath() + L"\"")
        && SetValue(classes, clsid + L"\\ProgID", nullptr, kProgId)
        && SetValue(classes, clsid + L"\\TypeLib", nullptr, libid)
        && SetValue(classes, clsid + L"\\Version", nullptr, L"1.0")
        && SetValue(classes, kProgId, nullptr, kDescription)
        && SetValue(classes, std::wstring(kProgId) + L"\\CLSID", nullptr, Text(kSimClsid));
    const struct
    {
        const GUID *iid;
        const wchar_t *name;
    } interfaces[] = {{&kSimServerIid, L"INorvicasterServer"}, {&kSimEventsIid, L"INorvicasterEvents"}};
    for (const auto &entry : interfaces) {
        const std::wstring key = L"Interface\\" + Text(*entry.iid);
        ok = ok && SetValue(classes, key, nullptr, entry.name)
            && SetValue(classes, key + L"\\ProxyStubClsid32", nullptr, kTypeLibMarshaler)
            && SetValue(classes, key + L"\\ProxyStubClsid", nullptr, kTypeLibMarshaler)
            && SetValue(classes, key + L"\\TypeLib", nullptr, libid)
            && SetValue(classes, key + L"\\TypeLib", L"Version", L"1.0");
    }
    return ok;
}

// Results are ignored, so a key that is missing or may not be deleted does not stop the others.
void DeleteKeys(HKEY classes)
{
    RegDeleteTreeW(classes, (L"CLSID\\" + Text(kSimClsid)).c_str());
    RegDeleteTreeW(classes, kProgId);
    RegDeleteTreeW(classes, (L"Interface\\" + Text(kSimServerIid)).c_str());
    RegDeleteTreeW(classes, (L"Interface\\" + Text(kSimEventsIid)).c_str());
    RegDeleteTreeW(classes, (L"TypeLib\\" + Text(kSimLibid)).c_str());
}

// The per-user type library functions are missing from the cross
// compiler's headers; oleaut32 exports them.
HRESULT CallOleAut(const char *name, ITypeLib *typeLib, std::wstring path)
{
    using Register = HRESULT(WINAPI *)(ITypeLib *, OLECHAR *, OLECHAR *);
    using Unregister = HRESULT(WINAPI *)(REFGUID, WORD, WORD, LCID, SYSKIND);
    // GetModuleHandleW finds the library only if it is already loaded and takes no reference, so
    // there is nothing to free.
    HMODULE module = GetModuleHandleW(L"oleaut32.dll");
    FARPROC function = module != nullptr ? GetProcAddress(module, name) : nullptr;
    if (function == nullptr)
        return E_NOTIMPL;
    // The pointer picks the signature: a library needs the name of the registering function, null
    // that of the unregistering one. A mismatch would call the function through the wrong type.
    if (typeLib != nullptr)
        return reinterpret_cast<Register>(reinterpret_cast<void *>(function))(typeLib, path.data(), nullptr);
    return reinterpret_cast<Unregister>(reinterpret_cast<void *>(function))(
        kSimLibid, 1, 0, LOCALE_NEUTRAL, kTypeLibSystem);
}

// Opens the key or makes it, with access for both writing and deleting. Null means that this
// failed; otherwise the caller must close the handle.
HKEY OpenClasses(HKEY hive)
{
    HKEY classes = nullptr;
    if (RegCreateKeyExW(hive, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes, nullptr)
        != ERROR_SUCCESS)
        return nullptr;
    return classes;
}

} // namespace

int RegisterSimServer()
{
    ITypeLib *typeLib = nullptr;
    const std::wstring path = ProgramPath();
    // REGKIND_NONE loads without registering, which is left to the two explicit calls below.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &typeLib);
    if (FAILED(hr)) {
        std::fprintf(stderr, "norvicaster-sim: the type library in the program does not load (0x%08lX)\n",
                     static_cast<unsigned long>(hr));
        return 1;
    }
    // The user's registration is the one that must work; the machine's is
    // refused to a user without the right on Windows, and needed by Wine.
    HKEY user = OpenClasses(HKEY_CURRENT_USER);
    const bool userOk = user != nullptr && WriteKeys(user);
    if (user != nullptr)
        RegCloseKey(user);
    HKEY machine = OpenClasses(HKEY_LOCAL_MACHINE);
    const bool machineOk = machine != nullptr && WriteKeys(machine);
    if (machine != nullptr)
        RegCloseKey(machine);
    const HRESULT forUser = CallOleAut("RegisterTypeLibForUser", typeLib, path);
    // The function takes a writable string, so it gets a temporary copy that lives until the call
    // ends.
    const HRESULT forMachine = RegisterTypeLib(typeLib, std::wstring(path).data(), nullptr);
    typeLib->Release();
    if (!userOk || (FAILED(forUser) && FAILED(forMachine))) {
        std::fprintf(stderr, "norvicaster-sim: registration failed (type library 0x%08lX)\n",
                     static_cast<unsigned long>(FAILED(forUser) ? forUser : forMachine));
        return 1;
    }
    const std::string where = AnsiFromUtf8(Utf8FromWide(path));
    std::printf("norvicaster-sim: registered %s as Norvicaster.Server %s%s\n", where.c_str(),
                AnsiFromUtf8(Utf8FromWide(Text(kSimClsid))).c_str(),
                machineOk ? " for this user and the machine" : " for this user");
    return 0;
}

int UnregisterSimServer()
{
    CallOleAut("UnRegisterTypeLibForUser", nullptr, {});
    UnRegisterTypeLib(kSimLibid, 1, 0, LOCALE_NEUTRAL, kTypeLibSystem);
    // Both hives are handled whatever the calls above returned; DeleteKeys also removes what they
    // left below TypeLib.
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY classes = OpenClasses(hive);
        if (classes != nullptr) {
            DeleteKeys(classes);
            RegCloseKey(classes);
        }
    }
    std::printf("norvicaster-sim: Norvicaster.Server unregistered\n");
    return 0;
}
