// quorvel.exe: the main window's logic with the node access layer, the trace
// channel and the paging server, shown through the Win32 dialog host.
#include "app/ProgramInformation.h"
#include "app/QuorvelApp.h"
#include "gui/program/ProgramMainWindow.h"
#include "gui/win32/ParentConsole.h"
#include "gui/win32/Win32AppPlatform.h"
#include "platform/ProgramPath.h"
#include "server/com/ComPagingServerFactory.h"
#include "util/PathHelpers.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The application object exists before main runs, for the program's whole
// life.
CQuorvelApp theApp;

} // namespace

// The arguments in the ANSI code page, as the runtime splits the command line.
int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (FindInformationOption(arguments)) {
        ConnectToParentConsole();
        const std::optional<int> exitCode = AnswerInformationOption(
            arguments, InformationSystem::Windows, std::cout, std::cerr, QUORVEL_VERSION,
            ProfilePathForProgram(platform::GetProgramFilePath()));
        std::cout.flush();
        return exitCode.value_or(0);
    }
    {
        // COM is left when the platform object goes, after the window.
        CProgramMainWindow *mainWindow = nullptr;
        CWin32AppPlatform platform([&mainWindow](std::uintptr_t window) {
            if (mainWindow != nullptr)
                mainWindow->SetWindowHandle(window);
        });
        theApp.InitInstance(arguments, platform,
                            [&mainWindow](CQuorvelApp &app) -> std::unique_ptr<IDialogLogic> {
                                auto window = std::make_unique<CProgramMainWindow>(
                                    app,
                                    std::make_unique<CComPagingServerFactory>(
                                        ProfilePathForProgram(platform::GetProgramFilePath())));
                                mainWindow = window.get();
                                return window;
                            });
    }
    return theApp.ExitInstance();
}
