// The quorvel program: the main window's logic with the node access layer,
// the trace channel and the paging server on the session bus, shown through
// the Qt dialog host.
#include "app/ProgramInformation.h"
#include "app/QuorvelApp.h"
#include "app/QuorvelDlg.h"
#include "gui/adapters/FixNodeAccess.h"
#include "gui/adapters/TraceChannelOutput.h"
#include "gui/qt/QtApplication.h"
#include "platform/ProgramPath.h"
#include "platform/SystemLog.h"
#include "platform/TickCount.h"
#include "server/dbus/DBusPagingServerFactory.h"
#include "util/EventReporter.h"
#include "util/PathHelpers.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the main window works through, made before it and let go after it.
struct CProgramServices
{
    CFixNodeAccess node;
    CTraceChannelOutput trace;
    CDBusPagingServerFactory serverFactory;
    CSystemLog systemLog;
    CEventReporter events{systemLog, GetSystemTickCount};
};

class CProgramMainWindow : private CProgramServices, public CQuorvelDlg
{
public:
    explicit CProgramMainWindow(const CQuorvelApp &app)
        : CQuorvelDlg(node, trace, serverFactory, GetProgramFilePath(), app.m_nStartDelay, app.m_bDebug)
    {
        SetEventReporter(&events);
    }
};

// The application object exists before main runs, for the program's whole
// life.
CQuorvelApp theApp;

} // namespace

int main(int argc, char **argv)
{
    // --help and --version answer before a running copy is looked for or Qt starts.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<int> exitCode =
            AnswerInformationOption(arguments, InformationSystem::Linux, std::cout, std::cerr,
                                    QUORVEL_VERSION, ReplaceExtension(GetProgramFilePath(), "cfg")))
        return *exitCode;
    return RunQuorvel(argc, argv, theApp, [](CQuorvelApp &app) -> std::unique_ptr<IDialogLogic> {
        return std::make_unique<CProgramMainWindow>(app);
    });
}
