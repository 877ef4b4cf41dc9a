#pragma once
// The main window logic over a fake window, node, trace output and server,
// with its profile in a temporary directory of its own.
#include "app/QuorvelDlg.h"
#include "resources/ResourceIds.h"
#include "tests/app/FakeDialogHost.h"
#include "tests/app/FakePagingServer.h"
#include "tests/forwarding/FakeNodeAccess.h"
#include "tests/forwarding/FakeTraceOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

class TempDirectory
{
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

class DialogTest : public ::testing::Test
{
protected:
    std::string ProgramPath() const { return dir.Path() + "/quorvel"; }
    std::string ProfilePath() const { return dir.Path() + "/quorvel.cfg"; }
    bool ProfileExists() const;
    void WriteProfile(const std::string &content) const;
    // "Section/Key" -> value as it stands in the file.
    std::map<std::string, std::string> ProfileEntries() const;

    // Constructs the window logic and sets it up over the fake window.
    CQuorvelDlg &Open(int startDelay = 0, bool debug = false);

    // A coming alarm of area Norvicaster.Team1 on node SCADA1.
    static CFixMessage Alarm(const std::string &tag);

    TempDirectory dir;
    FakeNodeAccess node;
    FakeTraceOutput trace;
    FakeServerFactory servers;
    FakeDialogHost host{IDD_QUORVEL_DIALOG};
    std::unique_ptr<CQuorvelDlg> dlg;
};
