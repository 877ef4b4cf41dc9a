#pragma once
// The application: start-up as the one copy of the program, the switches of
// its command line, the main window's run, and the end with exit code 0.
// What needs the operating system or a window comes through IAppPlatform.
#include "app/DialogHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CQuorvelApp;
class CQuorvelCommandLineInfo;

class IAppPlatform
{
public:
    virtual ~IAppPlatform() = default;

    // True when another copy of the program runs; it has then been asked to
    // show, restore and raise its window.
    virtual bool HandOverToRunningCopy() = 0;
    // Asks the system to start the program again, with these arguments,
    // should this copy crash or hang; where the system has no such service
    // (the Linux service manager restarts the program itself) nothing.
    virtual void RegisterForRestart(const std::vector<std::string> &) {}
    // Creates the window of dialog from its template, without a parent;
    // shows it with show; runs its modal loop (showing the window once the
    // loop first idles, unless show is Hide); destroys the window. False
    // when the window could not be created.
    virtual bool RunMainDialog(IDialogLogic &dialog, ShowCommand show) = 0;
};

class CQuorvelApp
{
public:
    // Makes the main window's logic; it reads m_nStartDelay and m_bDebug.
    using MainWindowFactory = std::function<std::unique_ptr<IDialogLogic>(CQuorvelApp &)>;

    // Start-up: hands over to a running copy, or parses the switches and
    // runs the main window until it is ended. Always false: the program
    // never runs a message loop of its own after it.
    bool InitInstance(const std::vector<std::string> &arguments, IAppPlatform &platform,
                      const MainWindowFactory &createMainWindow);
    // The end: the exit code of the process.
    int ExitInstance();

    // Hands each argument to info.ParseArgument: one that begins with '/' or
    // '-' arrives without that character, as a switch.
    void ParseCommandLine(CQuorvelCommandLineInfo &info, const std::vector<std::string> &arguments);

    int m_nStartDelay = 0;
    bool m_bDebug = false;
    // How the main window is shown at start-up; HIDE makes it Hide.
    ShowCommand m_nCmdShow = ShowCommand::Show;
    // The main window's logic while it runs.
    IDialogLogic *m_pMainWnd = nullptr;
};

// What the running copy does for a second start: show its window if it is
// hidden, restore it if it is minimised, and bring it to the front.
void ActivateMainWindow(IDialogHost &host);
