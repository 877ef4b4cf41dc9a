#pragma once
// The main window's logic as the running program has it: bound to the node
// access layer, the trace channel, the system log and the paging server of
// the front end's link.
#include "app/QuorvelApp.h"
#include "app/QuorvelDlg.h"
#include "gui/adapters/FixNodeAccess.h"
#include "gui/adapters/TraceChannelOutput.h"
#include "platform/ServiceManager.h"
#include "platform/SystemLog.h"
#include "server/PagingServer.h"
#include "util/EventReporter.h"

#include <cstdint>
#include <memory>

// What the main window works through, made before it and let go after it.
struct CProgramServices
{
    explicit CProgramServices(std::unique_ptr<IPagingServerFactory> factory);

    CFixNodeAccess node;
    CTraceChannelOutput trace;
    std::unique_ptr<IPagingServerFactory> serverFactory;
    platform::CSystemLog systemLog;
    CEventReporter events;
    platform::CServiceManager serviceManager;
};

// Seconds between two looks for a node that is not there: the variable
// QUORVEL_NODE_SEARCH_SECONDS (1 to 3600) when set, else the default.
int NodeSearchSecondsFromEnvironment();

class CProgramMainWindow : private CProgramServices, public CQuorvelDlg
{
public:
    // link: the front end's link to the paging server. Reads the
    // start delay and the diagnostics flag of the application object.
    CProgramMainWindow(const CQuorvelApp &app, std::unique_ptr<IPagingServerFactory> link);

    // The node is told the window it announces the program with.
    void SetWindowHandle(std::uintptr_t window);
};
