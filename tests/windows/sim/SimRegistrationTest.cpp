// norvicaster-sim.exe /RegServer and /UnregServer: the class, its interfaces
// and its type library in both views of the registry and for both
// bitnesses, and a client of this test's bitness that reaches the server's
// interface across processes (which needs the type library of its own
// bitness: without it the query fails with E_NOINTERFACE).
#include "tests/windows/support/WindowsChild.h"

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

const char kClsid[] = "{2957AFD9-FE64-4988-9658-6EB3A3D9F2B8}";
const char kServerIid[] = "{E34C0FED-F259-457F-B7B7-D9548F189CB2}";
const char kEventsIid[] = "{F1443205-1D74-4772-9AD8-3E8002502282}";
const char kLibid[] = "{E3780BAF-8375-4EDE-AB8D-0C193499AE90}";
const REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

std::string Sim()
{
    return WindowsPath(NORVICASTER_SIM_EXE);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char *ViewName(REGSAM view)
{
    return view == KEY_WOW64_64KEY ? "64-bit view" : "32-bit view";
}

// The default value of a key below HKLM\Software\Classes in one view;
// nothing when the key is missing.
std::optional<std::string> ClassesValue(REGSAM view, const std::string &key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Classes\\" + key).c_str(), 0, KEY_READ | view,
                      &handle)
        != ERROR_SUCCESS)
        return std::nullopt;
    char value[1024] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG result =
        RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return std::string();
    return std::string(value);
}

int RunSim(const std::string &word)
{
    std::string output;
    const int status = RunToEnd(Sim(), {word}, &output);
    EXPECT_EQ(status, 0) << "norvicaster-sim " << word << ": " << output;
    return status;
}

// Every case leaves the simulator registered, as the lane's runner made it,
// and none running.
class SimRegistrationTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        RunSim("/RegServer");
        if (!ProcessesNamed("norvicaster-sim.exe").empty()) {
            std::string ignored;
            RunToEnd(Sim(), {"quit"}, &ignored);
            EXPECT_TRUE(
                WaitUntil([] { return ProcessesNamed("norvicaster-sim.exe").empty(); }, 15s));
        }
    }
};

TEST_F(SimRegistrationTest, TypeLibraryAndInterfacesServeClientsOfBothBitnesses)
{
    ASSERT_EQ(RunSim("/RegServer"), 0);
    const std::string program = Lower(Sim());
    for (REGSAM view : kViews) {
        SCOPED_TRACE(ViewName(view));
        for (const char *platform : {"win32", "win64"}) {
            const auto path =
                ClassesValue(view, std::string("TypeLib\\") + kLibid + "\\1.0\\0\\" + platform);
            ASSERT_TRUE(path.has_value()) << platform;
            EXPECT_EQ(Lower(*path), program) << platform;
        }
        for (const char *iid : {kServerIid, kEventsIid})
            EXPECT_EQ(ClassesValue(view, std::string("Interface\\") + iid + "\\TypeLib"), kLibid)
                << iid;
        const auto server = ClassesValue(view, std::string("CLSID\\") + kClsid + "\\LocalServer32");
        ASSERT_TRUE(server.has_value());
        EXPECT_NE(Lower(*server).find(program), std::string::npos) << *server;
    }
}

TEST_F(SimRegistrationTest, UnregisteringRemovesEveryKeyInBothViews)
{
    ASSERT_EQ(RunSim("/RegServer"), 0);
    ASSERT_EQ(RunSim("/UnregServer"), 0);
    for (REGSAM view : kViews) {
        SCOPED_TRACE(ViewName(view));
        for (const std::string &key :
             {std::string("CLSID\\") + kClsid, std::string("Norvicaster.Server"),
              std::string("Interface\\") + kServerIid, std::string("Interface\\") + kEventsIid,
              std::string("TypeLib\\") + kLibid})
            EXPECT_FALSE(ClassesValue(view, key).has_value()) << key;
    }
}

TEST_F(SimRegistrationTest, AClientOfThisBitnessGetsTheServerInterface)
{
    ASSERT_EQ(RunSim("/RegServer"), 0);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CLSID clsid{};
    IID iid{};
    const std::wstring clsidText(kClsid, kClsid + sizeof kClsid - 1);
    const std::wstring iidText(kServerIid, kServerIid + sizeof kServerIid - 1);
    ASSERT_EQ(CLSIDFromString(clsidText.c_str(), &clsid), S_OK);
    ASSERT_EQ(IIDFromString(iidText.c_str(), &iid), S_OK);
    IUnknown *unknown = nullptr;
    const HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                             reinterpret_cast<void **>(&unknown));
    EXPECT_EQ(created, S_OK);
    if (unknown != nullptr) {
        IUnknown *server = nullptr;
        EXPECT_EQ(unknown->QueryInterface(iid, reinterpret_cast<void **>(&server)), S_OK)
            << "the server's interface, from a " << 8 * sizeof(void *) << "-bit client";
        if (server != nullptr)
            server->Release();
        unknown->Release();
    }
    CoUninitialize();
}

} // namespace
