#pragma once
// The main window logic over a fake window, node, trace output and server,
// with its profile in a temporary directory of its own.
#include "app/QuorvelDlg.h"
#include "resources/ResourceIds.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeNodeAccess.h"
#include "tests/support/FakePagingServer.h"
#include "tests/support/FakeTraceOutput.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class DialogTest : public ::testing::Test
{
protected:
    std::string ProgramPath() const { return dir.Path() + "/quorvel"; }
    std::string ProfilePath() const { return dir.Path() + "/quorvel.cfg"; }
    // The user's state folder the window is given; the journals live in its
    // folder "quorvel".
    std::string StateDirectory() const { return dir.Path() + "/state"; }
    // The first copy's journal of the profile.
    std::string JournalPath() const;
    bool ProfileExists() const;
    void WriteProfile(const std::string &content) const;
    // "Section/Key" -> value as it stands in the file.
    std::map<std::string, std::string> ProfileEntries() const;

    // Constructs the window logic and sets it up over the fake window.
    CQuorvelDlg &Open(int startDelay = 0, bool debug = false);

    // A coming alarm of area Norvicaster.Team1 on node SCADA1.
    static CFixMessage Alarm(const std::string &tag);

    TempDirectory dir{"quorvel-app"};
    FakeNodeAccess node;
    FakeTraceOutput trace;
    FakeServerFactory servers;
    FakeDialogHost host{IDD_QUORVEL_DIALOG};
    std::unique_ptr<CQuorvelDlg> dlg;
    // Handed to the window logic by Open when set.
    CEventReporter *events = nullptr;
    platform::IServiceManager *serviceManager = nullptr;
    int nodeSearchSeconds = CQuorvelStart::kDefaultNodeSearchSeconds;
    // The window logic's clock in milliseconds, when set.
    std::function<std::uint64_t()> clock;
};
