/*
 * Builds the services first and then the dialog logic upon them, which the order of the base
 * classes ensures.
 */
#include "gui/program/ProgramMainWindow.h"

#include "platform/ProgramPath.h"
#include "platform/TickCount.h"

CProgramServices::CProgramServices(std::unique_ptr<IPagingServerFactory> factory)
    : serverFactory(std::move(factory))
    , events(systemLog, platform::GetSystemTickCount)
{
}

// The factory is dereferenced while the second base is built, so link must not be null.
CProgramMainWindow::CProgramMainWindow(const CQuorvelApp &app,
                                       std::unique_ptr<IPagingServerFactory> link)
    : CProgramServices(std::move(link))
    , CQuorvelDlg({node, trace, *serverFactory, &events},
                  {.programPath = platform::GetProgramFilePath(),
                   .startDelay = app.m_nStartDelay,
                   .debug = app.m_bDebug})
{
}

void CProgramMainWindow::SetWindowHandle(std::uintptr_t window)
{
    node.SetMainWindow(window);
}
