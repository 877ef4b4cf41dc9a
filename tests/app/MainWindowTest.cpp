// The main window: set-up, system menu, closing, the paging server link and
// shut-down.
#include "tests/app/DialogFixture.h"
#include "util/SystemErrorText.h"

#include <gmock/gmock.h>

#include <algorithm>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds the event text that the fake server fires at the sink. Only the call id varies: it is
// node and tag joined by a bar, so "SCADA1|T1" must match an entry of m_OpenCallIds and comes out
// at the node as "Ack SCADA1 T1".
std::string CallSigned(const std::string &callId)
{
    return "[CallSigned(\"Smith\",\"12:00\",\"" + callId + "\")]";
}

using MainWindowTest = DialogTest;

TEST_F(MainWindowTest, WithoutServerTheStatusLineSaysWhy)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open();

    // The status line carries the HRESULT in hex as well as the system's text for it.
    EXPECT_EQ(host.GetControlText(IDC_STATUS),
              "Norvicaster nicht gefunden (0x80040154) " + GetSystemErrorText(0x80040154u));
    EXPECT_EQ(dlg->GetServer(), nullptr);
    // A missing server must not stop the set-up: the 100 ms start timer runs all the same, and
    // with it the search for the node.
    EXPECT_TRUE(host.HasTimer(1));
    EXPECT_EQ(host.TimerPeriod(1), 100u);
}

TEST_F(MainWindowTest, WithServerTheSinkIsConnectedAfterTheTimerStarted)
{
    bool timerRanAtAdvise = false;
    // Looks at the timer from inside the advise call, because after Open() both steps are done and
    // their order could no longer be told.
    servers.onAdvise = [&] { timerRanAtAdvise = host.HasTimer(1); };
    Open();

    EXPECT_TRUE(timerRanAtAdvise);
    EXPECT_THAT(servers.log, ElementsAre("advise"));
    EXPECT_EQ(servers.creations, 1);
    EXPECT_EQ(host.GetControlText(IDC_STATUS), "");
    EXPECT_EQ(dlg->m_nTimer, 1);
}

TEST_F(MainWindowTest, ServerEventsReachTheAcknowledgementHandling)
{
    Open();
    host.Advance(100);
    // The first 100 ms let the start timer find the node, the next second runs one poll tick. The
    // calls both leave behind are cleared below, so that only the acknowledgement is left to
    // compare.
    host.Advance(1000);
    dlg->m_OpenCallIds = {"SCADA1|T1"};
    node.calls.clear();

    EXPECT_EQ(servers.last->FireEvent(CallSigned("SCADA1|T1")), 0);

    EXPECT_THAT(node.calls, ElementsAre("Ack SCADA1 T1"));
    EXPECT_THAT(dlg->m_OpenCallIds, IsEmpty());
}

// The sink is advised at set-up, the node found later: what the server
// signed meanwhile waits in the journal and reaches the node at the first
// poll tick, in order.
TEST_F(MainWindowTest, ServerAcknowledgementBeforeTheNodeIsFoundReachesItOnceItIsThere)
{
    // No time has passed since the set-up, so the start timer has not fired and the node is not
    // found yet.
    Open();
    dlg->m_OpenCallIds = {"SCADA1|T1", "SCADA1|T2"};

    EXPECT_EQ(servers.last->FireEvent(CallSigned("SCADA1|T1")), 0);
    EXPECT_EQ(servers.last->FireEvent(CallSigned("SCADA1|T2")), 0);
    EXPECT_THAT(node.calls, IsEmpty());
    EXPECT_EQ(dlg->Journal().ServerSigned().size(), 2u);

    host.Advance(100);
    host.Advance(1000);

    // Finding and polling the node leave calls of their own in the list, so only the presence of
    // the two acknowledgements is checked here and their order separately below.
    EXPECT_THAT(node.calls, ::testing::IsSupersetOf({"Ack SCADA1 T1", "Ack SCADA1 T2"}));
    const auto first = std::find(node.calls.begin(), node.calls.end(), "Ack SCADA1 T1");
    const auto second = std::find(node.calls.begin(), node.calls.end(), "Ack SCADA1 T2");
    EXPECT_LT(first, second);
    EXPECT_THAT(dlg->m_OpenCallIds, IsEmpty());
    EXPECT_TRUE(dlg->Journal().ServerSigned().empty());
}

TEST_F(MainWindowTest, AboutGetsTheProgramPathWithExeAndAnEmptyText)
{
    Open();

    dlg->OnSysCommand(IDM_ABOUTBOX);
    dlg->OnSysCommand(IDM_ABOUTBOX | 0x3);  // the low four bits are the system's

    const std::pair<std::string, std::string> expected{dir.Path() + "/quorvel.EXE", ""};
    EXPECT_THAT(host.aboutCalls, ElementsAre(expected, expected));
}

TEST_F(MainWindowTest, AboutStripsTheProgramsOwnExtension)
{
    // Built by hand because the test needs a program path that already has an extension:
    // "bridge.exe" must become "bridge.EXE", not "bridge.exe.EXE".
    dlg = std::make_unique<CQuorvelDlg>(CQuorvelServices{node, trace, servers},
                                        CQuorvelStart{.programPath = dir.Path() + "/bridge.exe",
                                                      .stateDirectory = StateDirectory()});
    host.Open(*dlg);

    dlg->OnSysCommand(IDM_ABOUTBOX);

    ASSERT_EQ(host.aboutCalls.size(), 1u);
    EXPECT_EQ(host.aboutCalls[0].first, dir.Path() + "/bridge.EXE");
}

TEST_F(MainWindowTest, MissingAboutDisplayIsNotReported)
{
    host.aboutAvailable = false;
    Open();
    // Compares the whole history rather than the current text, so a message shown and then
    // overwritten would be noticed too.
    const auto status = host.statusHistory;

    dlg->OnSysCommand(IDM_ABOUTBOX);

    EXPECT_THAT(host.messageBoxes, IsEmpty());
    EXPECT_EQ(host.statusHistory, status);
    EXPECT_THAT(trace.events, IsEmpty());
}

TEST_F(MainWindowTest, DllVersionsAreShownInAMessageBox)
{
    node.dllVersions = "TASKREG.DLL\t1.2";
    Open();

    dlg->OnSysCommand(IDM_DLL_VERSIONS);

    EXPECT_THAT(host.messageBoxes, ElementsAre("TASKREG.DLL\t1.2"));
    EXPECT_THAT(host.endResults, IsEmpty());
}

TEST_F(MainWindowTest, QuitEndsTheDialogWithCancel)
{
    Open();

    dlg->OnSysCommand(IDM_QUIT);

    EXPECT_THAT(host.endResults, ElementsAre(IDCANCEL));
}

TEST_F(MainWindowTest, CloseBoxOnlyHides)
{
    Open();

    dlg->OnSysCommand(SC_CLOSE);
    dlg->OnSysCommand(0xF020);  // minimise: the host's own business

    EXPECT_THAT(host.showCommands, ElementsAre(ShowCommand::Hide));
    EXPECT_THAT(host.endResults, IsEmpty());
    // Hiding leaves the start timer running, so the work goes on without a visible window.
    EXPECT_EQ(dlg->m_nTimer, 1);
}

TEST_F(MainWindowTest, EscAndEnterChangeNothingButACloseRequestEnds)
{
    Open();

    // The argument tells the two sources of the same command apart: true stands for the Esc key,
    // which is ignored, false for a close request, which ends the dialog.
    dlg->OnCancelCommand(true);
    dlg->OnOK();
    EXPECT_THAT(host.endResults, IsEmpty());

    dlg->OnCancelCommand(false);
    EXPECT_THAT(host.endResults, ElementsAre(IDCANCEL));
}

TEST_F(MainWindowTest, ShutDownSaysGoodbyeDisconnectsReleasesAndUnloads)
{
    Open();
    host.Advance(100);

    dlg->OnDestroy();

    // The order matters: the goodbye needs a live server, and the sink has to be disconnected
    // before the server is released.
    EXPECT_THAT(servers.log, ElementsAre("advise", "command [exit()]", "unadvise 42", "released"));
    // The node is unloaded after every other call made to it.
    EXPECT_EQ(node.calls.back(), "Unload");
    EXPECT_EQ(dlg->GetServer(), nullptr);
    EXPECT_EQ(host.RunningTimers(), 0u);
}

TEST_F(MainWindowTest, ShutDownWithoutServerStillUnloads)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open();

    dlg->OnDestroy();

    EXPECT_THAT(servers.log, IsEmpty());
    // No time has passed, so the node was never looked for, yet the unload is still called.
    EXPECT_THAT(node.calls, ElementsAre("Unload"));
}

TEST_F(MainWindowTest, FailingGoodbyeStillReleasesEverything)
{
    Open();
    // The goodbye fails as if the server process had already gone; the disconnect and the release
    // must follow regardless.
    servers.last->commandFailure = RPC_E_DISCONNECTED;

    dlg->OnDestroy();

    EXPECT_THAT(servers.log, ElementsAre("advise", "command [exit()]", "unadvise 42", "released"));
    EXPECT_THAT(node.calls, ElementsAre("Unload"));
}

TEST_F(MainWindowTest, NoTickRunsWhileTheGoodbyeWaitsForTheServer)
{
    Open();
    host.Advance(100);
    node.AddItem({Alarm("T1")});
    node.calls.clear();
    // Plays the nested message loop of a waiting call. Advancing the clock would fire a timer that
    // is still running, and the direct OnTimer(2) stands for a tick that was already on its way
    // when the timer was stopped. With T1 waiting in the queue, a tick that got through would
    // leave a read in node.calls.
    servers.last->onCommand = [&](const std::string &) { host.Advance(5000); dlg->OnTimer(2); };

    dlg->OnDestroy();

    EXPECT_THAT(node.calls, ElementsAre("Unload"));
}

TEST_F(MainWindowTest, FailingSignCommandRemovesItsEntryAndTheNextOneFollows)
{
    Open();
    host.Advance(100);
    dlg->m_OpenCallIds = {"SCADA1|T1", "SCADA1|T2"};
    node.SetAcknowledged("SCADA1", "T1");
    node.SetAcknowledged("SCADA1", "T2");
    // Every command fails from here on, the sign commands as well as the alarms sent after them.
    servers.last->commandFailure = E_FAIL;
    node.AddItem({Alarm("T3")});
    node.AddItem({Alarm("T4")});

    host.Advance(1000);

    // The sweep at the start of the tick finds both before the records.
    EXPECT_THAT(servers.Commands(),
                ElementsAre("[SignCid(SCADA1|T1)]", "[SignCid(SCADA1|T2)]",
                            ::testing::StartsWith("[send2("), ::testing::StartsWith("[send2(")));
    // T1 and T2 are gone although reporting them failed, so they are not reported again at each
    // tick. T3 and T4 count as open calls even though their send2 failed.
    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T3", "SCADA1|T4"));
    EXPECT_EQ(dlg->m_nTimer, 2);
}

TEST_F(MainWindowTest, EventDuringTheSignCommandThroughTheSink)
{
    Open();
    host.Advance(100);
    dlg->m_OpenCallIds = {"SCADA1|T1", "SCADA1|T2"};
    // Only T2 is acknowledged at the node, so T1 can leave the list only through the server's
    // event.
    node.SetAcknowledged("SCADA1", "T2");
    FakePagingServer &server = *servers.last;
    // Fires the event while the sign command for T2 has not returned yet. The handler then removes
    // T1 from m_OpenCallIds in the middle of the sweep that works on the same list, which
    // therefore must not rely on positions found before the command.
    server.onCommand = [&](const std::string &command) {
        if (command == "[SignCid(SCADA1|T2)]")
            server.FireEvent(CallSigned("SCADA1|T1"));
    };
    node.AddItem({Alarm("T3")});

    host.Advance(1000);

    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T3"));
    // T2 was acknowledged at the node itself and is not written back there.
    EXPECT_THAT(node.CallsStartingWith("Ack"), ElementsAre("Ack SCADA1 T1"));
}

TEST_F(MainWindowTest, WithoutServerAcknowledgedEntriesAreDroppedUnreported)
{
    servers.createResult = REGDB_E_CLASSNOTREG;
    Open();
    host.Advance(100);
    dlg->m_OpenCallIds = {"SCADA1|T1"};
    node.SetAcknowledged("SCADA1", "T1");
    node.AddItem({Alarm("T2")});

    host.Advance(1000);

    // T1 leaves the list without a sign command, as there is no server to tell. T2 is entered at
    // once, although it cannot be sent yet.
    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|T2"));
    EXPECT_THAT(servers.log, IsEmpty());
}

TEST_F(MainWindowTest, CommandsBeforeSetUpAreIgnored)
{
    // The dialog is constructed but never opened by the host, so its set-up has not run. The click
    // must write no profile and the timer call must not start the search for the node.
    dlg = std::make_unique<CQuorvelDlg>(
        CQuorvelServices{node, trace, servers},
        CQuorvelStart{.programPath = ProgramPath(), .stateDirectory = StateDirectory()});

    dlg->OnCommand(IDC_ADD_NODE, BN_CLICKED);
    dlg->OnTimer(1);

    EXPECT_FALSE(ProfileExists());
    EXPECT_THAT(node.calls, IsEmpty());
}

} // namespace
