// norvicaster-sim.exe: a paging server to run and test the program against
// on Windows, a COM local server.
#include "SimComObjects.h"
#include "SimControlPipe.h"
#include "SimRegistration.h"
#include "SimService.h"
#include "SimText.h"
#include "sim/paging/shared/SimOptions.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Arguments()
{
    int count = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Word 0 is the program's own name and is left out.
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8FromWide(words[i]));
    // The array and the words it points to are one allocation, so this one call frees them all;
    // the words have been copied by now.
    LocalFree(words);
    return arguments;
}

void Fail(const std::string &message)
{
    const std::string text = AnsiFromUtf8("norvicaster-sim: " + message + "\n");
    std::fputs(text.c_str(), stderr);
}

// Hands the caller one reference to release, or null when the library or the interface cannot be
// found in the program's own file.
ITypeInfo *LoadServerTypeInfo()
{
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    ITypeLib *typeLib = nullptr;
    // REGKIND_NONE loads the library without writing it to the registry.
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &typeLib)))
        return nullptr;
    ITypeInfo *info = nullptr;
    typeLib->GetTypeInfoOfGuid(kSimServerIid, &info);
    typeLib->Release();
    if (info == nullptr)
        return nullptr;
    // A dual interface's own entry is its dispatch side; calls go through
    // the function table side.
    HREFTYPE reference = 0;
    ITypeInfo *table = nullptr;
    // Index -1 asks a dual interface for its other half. For an interface that is not dual the
    // call fails, and info itself is returned below.
    if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference))
        && SUCCEEDED(info->GetRefTypeInfo(reference, &table))) {
        info->Release();
        return table;
    }
    return info;
}

int Serve(const SimOptions &options)
{
    // Held until the process ends (the system closes it then), so that
    // another process can tell that a server still runs even while its
    // control pipe is between two clients or already closed.
    CreateMutexW(nullptr, FALSE, kSimRunningMutexName);
    std::FILE *log = nullptr;
    if (!options.strLogFile.empty()) {
        log = _wfopen(WideFromUtf8(options.strLogFile).c_str(), L"ab");
        if (log == nullptr) {
            Fail("cannot open the log file " + options.strLogFile);
            return 1;
        }
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Fail("cannot enter COM");
        return 1;
    }
    int status = 0;
    {
        // This inner block makes the objects in it go before CoUninitialize and before the log
        // file, which service was given, is closed.
        ITypeInfo *typeInfo = LoadServerTypeInfo();
        CSimService service(SimSettings{options.bFail, options.nDelayMs}, log);
        CSimControlServer control;
        std::string error;
        const bool embedded = options.action == SimAction::Embedding;
        CSimLifetime lifetime(embedded);
        CSimClassFactory factory(service, lifetime, typeInfo);
        DWORD registration = 0;
        // The checks run in this order so that the class is offered to COM last: no client can
        // reach the server before its type information and control pipe are there.
        if (typeInfo == nullptr) {
            Fail("the type library in the program does not load");
            status = 1;
        } else if (!control.Open(error)) {
            Fail(error);
            status = 1;
        } else if (FAILED(CoRegisterClassObject(kSimClsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                                &registration))) {
            Fail("cannot offer the class to COM");
            status = 1;
        } else {
            service.Line(std::string("serving Norvicaster.Server") + (embedded ? " for COM" : "")
                         + (options.bFail ? ", failing every command" : "")
                         + (options.nDelayMs > 0 ? ", answering after " + std::to_string(options.nDelayMs) + " ms"
                                                 : ""));
            bool running = true;
            while (running) {
                HANDLE event = control.Event();
                // COM delivers calls to this apartment as window messages, so one wait has to
                // watch both the pipe's event and the message queue. MWMO_INPUTAVAILABLE also
                // wakes it for messages that were already seen but not removed, which it would
                // otherwise sleep through.
                const DWORD woke = MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
                if (woke == WAIT_OBJECT_0) {
                    if (control.Serve(service)) {
                        service.Line("quit: ending");
                        running = false;
                    }
                    continue;
                }
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    // PeekMessageW hands out WM_QUIT like any other message, so it has to be
                    // looked for here; the break leaves only the inner loop, and running ends the
                    // outer one.
                    if (message.message == WM_QUIT) {
                        service.Line("the last client has let go: ending");
                        running = false;
                        break;
                    }
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            // Revoked first, so that no new client gets the class while the existing ones are
            // being cut off.
            CoRevokeClassObject(registration);
            // Clients still holding an object find the server gone.
            service.ReleaseSinks();
            factory.DisconnectAll();
        }
        if (typeInfo != nullptr)
            typeInfo->Release();
    }
    CoUninitialize();
    if (log != nullptr)
        std::fclose(log);
    return status;
}

} // namespace

int main()
{
    SimOptions options;
    std::string error;
    const std::vector<std::string> arguments = Arguments();
    // A command line that cannot be read ends with 2, whereas a server that fails to start ends
    // with 1.
    if (!ParseSimOptions(arguments, SimPlatform::Com, EnvironmentUtf8, options, error)) {
        Fail(error + "\nTry 'norvicaster-sim --help'.");
        return 2;
    }
    switch (options.action) {
    case SimAction::Help:
        std::fputs(SimUsage(SimPlatform::Com).c_str(), stdout);
        return 0;
    case SimAction::RegServer:
    case SimAction::UnregServer: {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
            return 1;
        const int status = options.action == SimAction::RegServer ? RegisterSimServer() : UnregisterSimServer();
        CoUninitialize();
        return status;
    }
    case SimAction::Serve:
    case SimAction::Embedding:
        return Serve(options);
    case SimAction::Wake:
        return WakeSim();
    default:
        // The remaining actions get the raw arguments, not the parsed options.
        return RunSimControl(arguments);
    }
}
