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
// The type library is registered by the system for the bitness of this
// build; its keys for the other one are written beside them, so that a
// 32-bit client (the program of a node with 32-bit libraries) can query the
// interfaces of this server as well as a 64-bit one.
#ifdef _WIN64
constexpr SYSKIND kTypeLibSystem = SYS_WIN64;
#else
constexpr SYSKIND kTypeLibSystem = SYS_WIN32;
#endif
constexpr const wchar_t *kTypeLibPlatforms[] = {L"win32", L"win64"};
// Both views of the registry: on 64-bit Windows the 32-bit programs read
// the classes and interfaces of their own view.
constexpr REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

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

bool SetValue(HKEY root, REGSAM view, const std::wstring &key, const wchar_t *name,
              const std::wstring &value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &handle,
                        nullptr)
        != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

bool WriteKeys(HKEY classes, REGSAM view)
{
    const std::wstring clsid = L"CLSID\\" + Text(kSimClsid);
    const std::wstring libid = Text(kSimLibid);
    const std::wstring path = ProgramPath();
    auto set = [&](const std::wstring &key, const wchar_t *name, const std::wstring &value) {
        return SetValue(classes, view, key, name, value);
    };
    bool ok = set(clsid, nullptr, kDescription)
        && set(clsid + L"\\LocalServer32", nullptr, L"\"" + path + L"\"")
        && set(clsid + L"\\ProgID", nullptr, kProgId) && set(clsid + L"\\TypeLib", nullptr, libid)
        && set(clsid + L"\\Version", nullptr, L"1.0") && set(kProgId, nullptr, kDescription)
        && set(std::wstring(kProgId) + L"\\CLSID", nullptr, Text(kSimClsid));
    // The embedded type library, for clients of either bitness: a 32-bit
    // process reads the resource of this 64-bit file as data.
    const std::wstring typeLib = L"TypeLib\\" + libid + L"\\1.0";
    ok = ok && set(typeLib, nullptr, L"Norvicaster Server Type Library")
        && set(typeLib + L"\\FLAGS", nullptr, L"0");
    for (const wchar_t *platform : kTypeLibPlatforms)
        ok = ok && set(typeLib + L"\\0\\" + platform, nullptr, path);
    const struct
    {
        const GUID *iid;
        const wchar_t *name;
    } interfaces[] = {{&kSimServerIid, L"INorvicasterServer"}, {&kSimEventsIid, L"INorvicasterEvents"}};
    for (const auto &entry : interfaces) {
        const std::wstring key = L"Interface\\" + Text(*entry.iid);
        ok = ok && set(key, nullptr, entry.name)
            && set(key + L"\\ProxyStubClsid32", nullptr, kTypeLibMarshaler)
            && set(key + L"\\ProxyStubClsid", nullptr, kTypeLibMarshaler)
            && set(key + L"\\TypeLib", nullptr, libid)
            && set(key + L"\\TypeLib", L"Version", L"1.0");
    }
    return ok;
}

void DeleteTree(HKEY classes, REGSAM view, const std::wstring &key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(classes, key.c_str(), 0, KEY_ALL_ACCESS | view, &handle) != ERROR_SUCCESS)
        return;
    RegDeleteTreeW(handle, nullptr);
    RegCloseKey(handle);
    RegDeleteKeyExW(classes, key.c_str(), view, 0);
}

void DeleteKeys(HKEY classes, REGSAM view)
{
    for (const std::wstring &key :
         {L"CLSID\\" + Text(kSimClsid), std::wstring(kProgId), L"Interface\\" + Text(kSimServerIid),
          L"Interface\\" + Text(kSimEventsIid), L"TypeLib\\" + Text(kSimLibid)})
        DeleteTree(classes, view, key);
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

HKEY OpenClasses(HKEY hive, REGSAM view)
{
    HKEY classes = nullptr;
    if (RegCreateKeyExW(hive, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                        &classes, nullptr)
        != ERROR_SUCCESS)
        return nullptr;
    return classes;
}

// The keys in both views of one hive.
bool WriteKeysIn(HKEY hive)
{
    bool ok = true;
    for (REGSAM view : kViews) {
        HKEY classes = OpenClasses(hive, view);
        ok = classes != nullptr && WriteKeys(classes, view) && ok;
        if (classes != nullptr)
            RegCloseKey(classes);
    }
    return ok;
}

} // namespace

int RegisterSimServer()
{
    ITypeLib *typeLib = nullptr;
    const std::wstring path = ProgramPath();
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &typeLib);
    if (FAILED(hr)) {
        std::fprintf(stderr, "norvicaster-sim: the type library in the program does not load (0x%08lX)\n",
                     static_cast<unsigned long>(hr));
        return 1;
    }
    // The user's registration is the one that must work; the machine's is
    // refused to a user without the right on Windows, and needed by Wine.
    // The system's registration of the type library first: the keys written
    // after it complete what it leaves out for the other bitness.
    const HRESULT forUser = CallOleAut("RegisterTypeLibForUser", typeLib, path);
    const HRESULT forMachine = RegisterTypeLib(typeLib, std::wstring(path).data(), nullptr);
    typeLib->Release();
    const bool userOk = WriteKeysIn(HKEY_CURRENT_USER);
    const bool machineOk = WriteKeysIn(HKEY_LOCAL_MACHINE);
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
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (REGSAM view : kViews) {
            HKEY classes = OpenClasses(hive, view);
            if (classes != nullptr) {
                DeleteKeys(classes, view);
                RegCloseKey(classes);
            }
        }
    }
    std::printf("norvicaster-sim: Norvicaster.Server unregistered\n");
    return 0;
}
