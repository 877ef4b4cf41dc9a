#include "app/QuorvelApp.h"

#include "app/QuorvelCommandLineInfo.h"

bool CQuorvelApp::InitInstance(const std::vector<std::string> &arguments, IAppPlatform &platform,
                               const MainWindowFactory &createMainWindow)
{
    // A second copy does nothing else; not even its switches are read.
    if (platform.HandOverToRunningCopy())
        return false;

    CQuorvelCommandLineInfo info(*this);
    ParseCommandLine(info, arguments);

    std::unique_ptr<IDialogLogic> mainWindow = createMainWindow ? createMainWindow(*this) : nullptr;
    if (mainWindow == nullptr)
        return false;
    platform.RegisterForRestart(arguments);
    m_pMainWnd = mainWindow.get();
    platform.RunMainDialog(*mainWindow, m_nCmdShow);
    m_pMainWnd = nullptr;
    return false;
}

int CQuorvelApp::ExitInstance()
{
    return 0;
}

void CQuorvelApp::ParseCommandLine(CQuorvelCommandLineInfo &info, const std::vector<std::string> &arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        const bool isSwitch = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        const bool isLast = i + 1 == arguments.size();
        // Only one leading character is removed: "/HIDE" arrives as "HIDE", "--help" as "-help".
        info.ParseArgument(isSwitch ? argument.substr(1) : argument, isSwitch, isLast);
    }
}

void ActivateMainWindow(IDialogHost &host)
{
    if (!host.IsWindowVisible())
        host.ShowWindow(ShowCommand::Show);
    if (host.IsIconic())
        host.ShowWindow(ShowCommand::Restore);
    host.BringToFront();
}
