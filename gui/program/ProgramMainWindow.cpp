/*
 * Puts the main window together from its services. CProgramServices is the first base, so its
 * members exist before CQuorvelDlg is handed them and are destroyed after it.
 */
#include "gui/program/ProgramMainWindow.h"

#include "platform/ProgramPath.h"
#include "platform/TickCount.h"

#include <cstdlib>
#include <string>

int NodeSearchSecondsFromEnvironment()
{
    const char *value = std::getenv("QUORVEL_NODE_SEARCH_SECONDS");
    if (value == nullptr || *value == '\0')
        return CQuorvelStart::kDefaultNodeSearchSeconds;
    char *end = nullptr;
    // The number must fill the whole value: "30" gives 30, while "30s" leaves end on the s and
    // falls back to the default, as do 0 and 3601.
    const long seconds = std::strtol(value, &end, 10);
    if (*end != '\0' || seconds < 1 || seconds > 3600)
        return CQuorvelStart::kDefaultNodeSearchSeconds;
    return static_cast<int>(seconds);
}

CProgramServices::CProgramServices(std::unique_ptr<IPagingServerFactory> factory)
    : serverFactory(std::move(factory))
    , events(systemLog, platform::GetSystemTickCount)
{
}

// link must not be null, since the factory is dereferenced here.
CProgramMainWindow::CProgramMainWindow(const CQuorvelApp &app,
                                       std::unique_ptr<IPagingServerFactory> link)
    : CProgramServices(std::move(link))
    , CQuorvelDlg({node, trace, *serverFactory, &events, &serviceManager},
                  {.programPath = platform::GetProgramFilePath(),
                   .startDelay = app.m_nStartDelay,
                   .debug = app.m_bDebug,
                   .nodeSearchSeconds = NodeSearchSecondsFromEnvironment()})
{
}

void CProgramMainWindow::SetWindowHandle(std::uintptr_t window)
{
    node.SetMainWindow(window);
}
