// The program finds a node's DLLs by the system's search (here: the node
// directory on PATH), tells an iFIX node from a FIX32 one by VDBA.DLL's
// export, and reaches every EDA.DLL and FIXTOOLS.DLL function it binds by
// ordinal: each call lands in the function of that number, as the node's
// call log and the results show.
#include "tests/windows/node/NodeTestSupport.h"

#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"
#include "ifix/FixMessage.h"
#include "sim/ifix/CallLog.h"
#include "sim/ifix/NodeStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>

namespace {

using ::testing::Contains;

void SetVariable(const char *name, const std::string &value)
{
    _putenv_s(name, value.c_str());
}

struct KindRow
{
    const char *label;
    NodeKind kind;
    const char *queue;           // where this kind's alarms wait
    const char *versionText;
    const char *takeCall;
};

void PrintTo(const KindRow &row, std::ostream *out) { *out << row.label; }

class NodeKindTest : public ::testing::TestWithParam<KindRow>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.Path().empty());
        char path[32767] = {};
        GetEnvironmentVariableA("PATH", path, sizeof path);
        m_oldPath = path;
        SetVariable("PATH", NodeDir(GetParam().kind) + ";" + m_oldPath);
        SetVariable(fixsim::kDatabaseEnvironment, m_scratch.File("node.db"));
        SetVariable(fixsim::kCallLogEnvironment, m_scratch.File("calls.log"));
        m_store.OpenOrCreate(m_scratch.File("node.db"));
        m_store.AddNode("SCADA1");
        m_store.SetVersion(7, 1);
        m_store.AddTag("SCADA1", "T1", 17);
    }

    void TearDown() override
    {
        UnloadFixLibraries();
        FixAccessState() = CFixAccessState{};
        m_store.Close();
        SetVariable("PATH", m_oldPath);
        SetVariable(fixsim::kDatabaseEnvironment, "");
        SetVariable(fixsim::kCallLogEnvironment, "");
    }

    ScratchDir m_scratch;
    fixsim::NodeStore m_store;
    std::string m_oldPath;
};

TEST_P(NodeKindTest, DetectsTheKindAndBindsEveryFunctionByOrdinal)
{
    const KindRow &row = GetParam();
    fixsim::QueueItem item;
    item.node = "SCADA1";
    item.tag = "T1";
    item.text = "Level high";
    item.areaNames = {"Norvicaster.Plant"};
    item.areaCount = 1;
    m_store.Raise(fixsim::QueueRef::Parse(row.queue), item);
    m_store.SetStatusText(1234, "Pump room flooded");

    // The program announces itself with its main window.
    SetFixMainWindow(0x2A5F0);
    ASSERT_TRUE(LoadFixLibraries());
    EXPECT_EQ(GetFixVersionText(), row.versionText);

    CFixMessageArray messages;
    EXPECT_TRUE(ReadAlarmQueue(messages));
    ASSERT_EQ(messages.GetSize(), 1);
    EXPECT_EQ(messages[0].m_strText, "Level high");
    EXPECT_EQ(messages[0].m_strTag, "T1");

    EXPECT_FALSE(IsAlarmAcknowledged("SCADA1", "T1"));
    EXPECT_TRUE(AcknowledgeAlarm("SCADA1", "T1"));
    EXPECT_TRUE(IsAlarmAcknowledged("SCADA1", "T1"));
    EXPECT_EQ(m_store.GetField("SCADA1", "T1", "B_NALM"), 0);
    EXPECT_EQ(FindTagType("SCADA1", "T1"), 17);

    FixAccessState().m_nLastStatus = 1234;
    EXPECT_EQ(GetFixStatusText(), "Pump room flooded");
    UnloadFixLibraries();

    const std::vector<std::string> calls = ReadLines(m_scratch.File("calls.log"));
    EXPECT_THAT(calls, Contains("FIXTOOLS.DLL FixAnnounce 173552 10 Quorvel"));
    EXPECT_THAT(calls, Contains(row.takeCall));
    EXPECT_THAT(calls, Contains("EDA.DLL EdaWriteField SCADA1 T1 B_NALM 0 65535"));
    EXPECT_THAT(calls, Contains("FIXTOOLS.DLL FixWithdraw 173552 Quorvel"));
    EXPECT_THAT(calls, Contains("EDA.DLL unload"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NodeKindTest,
                         ::testing::Values(KindRow{"Ifix", NodeKind::Ifix, "AlarmUserQueue1",
                                                   "iFIX 7.1",
                                                   "EDA.DLL EdaTakeNamedQueueItem AlarmUserQueue1"},
                                           KindRow{"Fix32", NodeKind::Fix32, "Q1", "FIX32 7.1",
                                                   "EDA.DLL EdaTakeQueueItem 64"}),
                         [](const ::testing::TestParamInfo<KindRow> &paramInfo) {
                             return std::string(paramInfo.param.label);
                         });

TEST(NodeSearchTest, NoNodeOnThePathIsNoNode)
{
    // The test program's own directory and the system hold no node DLLs.
    EXPECT_FALSE(LoadFixLibraries());
}

// Anybody may put DLLs of the node's names into the directory a program is
// started in: the current directory is never searched. Wine 8 searches it
// even after SetDllDirectoryA(""), so there the case can only say so.
TEST(NodeSearchTest, DllsOnlyInTheCurrentDirectoryAreNoNode)
{
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr) {
        GTEST_SKIP() << "Wine searches the current directory even after SetDllDirectoryA(\"\")";
    }
    char previous[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(NodeDir(NodeKind::Ifix).c_str()));
    const bool found = LoadFixLibraries();
    UnloadFixLibraries();
    SetCurrentDirectoryA(previous);
    EXPECT_FALSE(found);
}

} // namespace
