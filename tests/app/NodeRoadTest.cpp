// The road of an alarm through the real node access layer and the simulated
// iFIX node's libraries, loaded by the real loader from LD_LIBRARY_PATH: from
// the alarm user queue to the server's command, and the acknowledgements back
// and forth through the node's process database.
#include "gui/adapters/FixNodeAccess.h"
#include "sim/ifix/NodeStore.h"
#include "tests/app/DialogFixture.h"

#include <gmock/gmock.h>

#include <cstdlib>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Puts the real node access between a simulated node and faked surroundings. The test writes
// alarms and fields through its own store, and the node libraries work on the same database, so
// each side sees what the other changed.
class NodeRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv(fixsim::kDatabaseEnvironment, DatabasePath().c_str(), 1);
        // The environment variable above names the database for the node libraries and is set
        // before a dialog can load them.
        store.OpenOrCreate(DatabasePath());
        store.AddNode("SCADA1");
        store.SetVersion(7, 1);
        store.AddTag("SCADA1", "LT101", 17);
        store.AddTag("SCADA1", "PT202", 17);
    }

    void TearDown() override
    {
        // A test that stops before OpenAndPoll() has no dialog. Otherwise the libraries are
        // unloaded first, while the database and the variable naming it still exist.
        if (dlg)
            dlg->OnDestroy();  // unloads the node libraries
        store.Close();
        ::unsetenv(fixsim::kDatabaseEnvironment);
    }

    std::string DatabasePath() const { return dir.Path() + "/node.db"; }

    void Raise(const std::string &tag, const std::string &text)
    {
        fixsim::QueueItem item;
        item.node = "SCADA1";
        item.tag = tag;
        item.text = text;
        // The server's command carries only the part after the dot, "Plant".
        item.areaNames = {"Norvicaster.Plant"};
        item.areaCount = 1;
        item.priority = 1;
        store.Raise(fixsim::QueueRef::Parse("AlarmUserQueue1"), item);
    }

    // Set up, detected, and the first poll tick done.
    void OpenAndPoll()
    {
        dlg = std::make_unique<CQuorvelDlg>(
            CQuorvelServices{node, trace, servers},
            CQuorvelStart{.programPath = dir.Path() + "/quorvel", .stateDirectory = dir.Path()});
        host.Open(*dlg);
        // 100 ms for the start timer that finds the node, then 1000 ms for the first poll tick.
        host.Advance(1100);
    }

    TempDirectory dir;
    fixsim::NodeStore store;
    CFixNodeAccess node;
    FakeTraceOutput trace;
    FakeServerFactory servers;
    FakeDialogHost host{IDD_QUORVEL_DIALOG};
    // Declared last and so destroyed first, while the node, trace, servers and host it works with
    // still exist. The directory comes first for the same reason: it outlives the store kept in
    // it.
    std::unique_ptr<CQuorvelDlg> dlg;
};

TEST_F(NodeRoadTest, AlarmFromTheQueueReachesTheServer)
{
    Raise("LT101", "Tank high");

    OpenAndPoll();

    EXPECT_EQ(host.GetControlText(IDC_STATUS), "iFIX 7.1");
    EXPECT_THAT(servers.Commands(),
                ElementsAre("[send2(\"Plant\",\"Tank high\",\"\",4,\"Quorvel\",\"SCADA1|LT101\",)]"));
    EXPECT_THAT(trace.Printed(), ElementsAre(" *** TagType=17\n"));
    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|LT101"));
    // Handing the alarm to the server does not acknowledge it: B_NALM stays 1 until someone signs.
    EXPECT_EQ(store.GetField("SCADA1", "LT101", "B_NALM"), 1);
}

TEST_F(NodeRoadTest, ServerAcknowledgementIsWrittenIntoTheNode)
{
    Raise("LT101", "Tank high");
    OpenAndPoll();

    // The event's call id is split into node and tag again, and the acknowledgement ends up as 0
    // in that tag's B_NALM.
    servers.last->FireEvent("[CallSigned(\"Smith\",\"12:00\",\"SCADA1|LT101\")]");

    EXPECT_EQ(store.GetField("SCADA1", "LT101", "B_NALM"), 0);
    EXPECT_THAT(dlg->m_OpenCallIds, IsEmpty());
}

TEST_F(NodeRoadTest, NodeAcknowledgementIsReportedWithTheNextAlarm)
{
    Raise("LT101", "Tank high");
    OpenAndPoll();
    store.SetField("SCADA1", "LT101", "B_NALM", 0);  // the operator acknowledges at the node

    Raise("PT202", "Pressure high");
    host.Advance(1000);

    // The tick reports the acknowledged LT101 before it sends the new PT202, so only PT202 stays
    // open.
    EXPECT_THAT(servers.Commands(),
                ElementsAre(StartsWith("[send2(\"Plant\",\"Tank high\""), "[SignCid(SCADA1|LT101)]",
                            StartsWith("[send2(\"Plant\",\"Pressure high\"")));
    EXPECT_THAT(dlg->m_OpenCallIds, ElementsAre("SCADA1|PT202"));
}

TEST_F(NodeRoadTest, FailingReadShowsTheNodesText)
{
    OpenAndPoll();
    // Injected after a good first poll, so that a single later read fails and its text has to
    // replace "iFIX 7.1" in the status line.
    store.InjectFailure("take", fixsim::kStatusDatabaseError, 1);

    host.Advance(1000);

    EXPECT_EQ(host.GetControlText(IDC_STATUS), fixsim::BuiltInStatusText(fixsim::kStatusDatabaseError));
}

} // namespace
