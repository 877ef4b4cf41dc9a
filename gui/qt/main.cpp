// The quorvel program: the main window's logic with the node access layer,
// the trace channel and the paging server on the session bus, shown through
// the Qt dialog host.
#include "app/ProgramInformation.h"
#include "app/QuorvelApp.h"
#include "gui/program/ProgramMainWindow.h"
#include "gui/qt/QtApplication.h"
#include "platform/ProgramPath.h"
#include "server/dbus/DBusPagingServerFactory.h"
#include "util/PathHelpers.h"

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

int main(int argc, char **argv)
{
    // --help and --version answer before a running copy is looked for or Qt starts.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<int> exitCode = AnswerInformationOption(
            arguments, InformationSystem::Linux, std::cout, std::cerr, QUORVEL_VERSION,
            ProfilePathForProgram(platform::GetProgramFilePath())))
        return *exitCode;
    return RunQuorvel(argc, argv, theApp, [](CQuorvelApp &app) -> std::unique_ptr<IDialogLogic> {
        return std::make_unique<CProgramMainWindow>(app,
                                                    std::make_unique<CDBusPagingServerFactory>());
    });
}
