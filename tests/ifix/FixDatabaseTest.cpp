// Acknowledgement and tag look-up in the simulated node's process database.
#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixAccess.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>

namespace {

// Sets up tags in a simulated store, calls IsAlarmAcknowledged, AcknowledgeAlarm and FindTagType,
// and checks their results against the stored field, the status kept by GetLastFixStatus and the
// log of library calls. Reading and acknowledging share the field B_NALM, where 0 stands for
// acknowledged. FindTagType lists the node's tags type by type from 2 up to 255 and stops at the
// first list that holds the name. The tests start with tag T1 of type 17 and a cleared log.
class FixDatabaseTest : public FixNodeTest
{
protected:
    void SetUp() override
    {
        FixNodeTest::SetUp();
        m_store.AddTag("SCADA1", "T1", 17);
        LoadNode(Flavour::Ifix);
        // Comes last, so that CountCalls sees only the calls a test itself causes.
        ClearCallLog();
    }
};

TEST_F(FixDatabaseTest, NewAlarmFlagDecidesAcknowledged)
{
    m_store.SetField("SCADA1", "T1", "B_NALM", 1);
    EXPECT_FALSE(IsAlarmAcknowledged("SCADA1", "T1"));
    // A result of false with status 0 means the read worked and the alarm is still new. After a
    // failed read the result is false too, and only the status tells the two apart.
    EXPECT_EQ(GetLastFixStatus(), 0);
    m_store.SetField("SCADA1", "T1", "B_NALM", 0);
    EXPECT_TRUE(IsAlarmAcknowledged("SCADA1", "T1"));
}

TEST_F(FixDatabaseTest, FailedReadDoesNotCountAsAcknowledged)
{
    // B_NALM 0 in the store: only the failing status may decide.
    m_store.SetField("SCADA1", "T1", "B_NALM", 0);
    // The last argument limits the failure to one read, which is why the second call below
    // succeeds.
    m_store.InjectFailure("read", 2345, 1);
    EXPECT_FALSE(IsAlarmAcknowledged("SCADA1", "T1"));
    EXPECT_EQ(GetLastFixStatus(), 2345);
    // The next read succeeds and sees the acknowledgement.
    EXPECT_TRUE(IsAlarmAcknowledged("SCADA1", "T1"));
}

TEST_F(FixDatabaseTest, ReadHandsTheLibraryAZeroedValue)
{
    // The library is given 0 and may leave it untouched when it succeeds.
    m_store.SetField("SCADA1", "T1", "B_NALM", 1);
    IsAlarmAcknowledged("SCADA1", "T1");
    // The store holds 1, so the 0 that ends the logged call is the value handed in and not the one
    // read.
    EXPECT_EQ(CountCalls("EDA.DLL EdaReadField SCADA1 T1 B_NALM 0"), 1);
}

TEST_F(FixDatabaseTest, ReadOfAnUnknownTagDoesNotCountAsAcknowledged)
{
    EXPECT_FALSE(IsAlarmAcknowledged("SCADA1", "NOPE"));
    EXPECT_EQ(GetLastFixStatus(), fixsim::kStatusTagNotFound);
}

TEST_F(FixDatabaseTest, AcknowledgeWritesZero)
{
    m_store.SetField("SCADA1", "T1", "B_NALM", 1);
    EXPECT_TRUE(AcknowledgeAlarm("SCADA1", "T1"));
    EXPECT_EQ(GetLastFixStatus(), 0);
    EXPECT_EQ(m_store.GetField("SCADA1", "T1", "B_NALM"), 0);
    EXPECT_EQ(CountCalls("EDA.DLL EdaWriteField SCADA1 T1 B_NALM 0 65535"), 1);
}

struct WriteFailureCase
{
    const char *name;
    std::string node;
    std::string tag;
    int injected;   // 0: none
    int status;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const WriteFailureCase &row, std::ostream *out) { *out << row.name; }

class AcknowledgeFailureTest : public FixDatabaseTest,
                               public ::testing::WithParamInterface<WriteFailureCase>
{
};

TEST_P(AcknowledgeFailureTest, GivesFalseAndKeepsTheStatus)
{
    // Starts at 1, so that finding 1 at the end proves no 0 was written, neither by the failed
    // write to T1 nor by a write meant for an unknown tag or node.
    m_store.SetField("SCADA1", "T1", "B_NALM", 1);
    if (GetParam().injected != 0)
        m_store.InjectFailure("write", GetParam().injected, 1);
    EXPECT_FALSE(AcknowledgeAlarm(GetParam().node, GetParam().tag));
    EXPECT_EQ(GetLastFixStatus(), GetParam().status);
    EXPECT_EQ(m_store.GetField("SCADA1", "T1", "B_NALM"), 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, AcknowledgeFailureTest,
                         ::testing::Values(WriteFailureCase{"UnknownTag", "SCADA1", "NOPE", 0,
                                                            fixsim::kStatusTagNotFound},
                                           WriteFailureCase{"UnknownNode", "OTHER", "T1", 0,
                                                            fixsim::kStatusNodeNotFound},
                                           WriteFailureCase{"InjectedFailure", "SCADA1", "T1", -3,
                                                            -3}),
                         named_rows::RowName());

TEST_F(FixDatabaseTest, FirstTagOfTypeTwoTakesOneCall)
{
    m_store.AddTag("SCADA1", "FIRST", 2);
    EXPECT_EQ(FindTagType("SCADA1", "FIRST"), 2);
    // Type 2 is the first one asked for, and a hit ends the search, so a single list call is
    // enough.
    EXPECT_EQ(CountCalls("EDA.DLL EdaListTags"), 1);
    EXPECT_EQ(GetLastFixStatus(), 0);
}

struct TagTypeCase
{
    const char *name;
    std::vector<std::pair<std::string, int>> tags; // added in this order, after T1 (type 17)
    std::string wanted;
    int type;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TagTypeCase &row, std::ostream *out) { *out << row.name; }

class FindTagTypeTest : public FixDatabaseTest, public ::testing::WithParamInterface<TagTypeCase>
{
};

TEST_P(FindTagTypeTest, FindsTheLowestType)
{
    for (const auto &[tag, type] : GetParam().tags)
        m_store.AddTag("SCADA1", tag, type);
    EXPECT_EQ(FindTagType("SCADA1", GetParam().wanted), GetParam().type);
}

// In the first row A2 stands behind T1 and A1 in the list of type 17, so the search has to read on
// past the first name. Names are compared with case, and a tag that has only type 1 is not found,
// because the search begins at 2.
INSTANTIATE_TEST_SUITE_P(
    Tags, FindTagTypeTest,
    ::testing::Values(
        TagTypeCase{"ThirdNameOfType17", {{"A1", 17}, {"A2", 17}, {"A3", 17}}, "A2", 17},
        TagTypeCase{"LastOfTheList", {{"A1", 17}, {"A2", 17}}, "A2", 17},
        TagTypeCase{"OtherTypesBefore", {{"Z", 40}, {"Y", 9}}, "Y", 9},
        TagTypeCase{"OnlyType255", {{"TOP", 255}}, "TOP", 255},
        TagTypeCase{"TypeOneIsNeverAsked", {{"ONE", 1}}, "ONE", -1},
        TagTypeCase{"CaseDiffers", {{"MixedCase", 5}}, "MIXEDCASE", -1},
        TagTypeCase{"UnknownTag", {}, "NOPE", -1}),
    named_rows::RowName());

TEST_F(FixDatabaseTest, TagUnderTwoTypesGivesTheLowerType)
{
    // T1 already has type 17 from SetUp. The search goes upwards and meets 5 first.
    m_store.AddTag("SCADA1", "T1", 5);
    EXPECT_EQ(FindTagType("SCADA1", "T1"), 5);
}

TEST_F(FixDatabaseTest, UnknownNodeGivesMinusOneWithItsStatus)
{
    EXPECT_EQ(FindTagType("OTHER", "T1"), -1);
    EXPECT_EQ(GetLastFixStatus(), fixsim::kStatusNodeNotFound);
    // Types 2 to 255 make 254 calls: a failing status does not end the search, even when the node
    // itself is unknown.
    EXPECT_EQ(CountCalls("EDA.DLL EdaListTags"), 254);
}

TEST_F(FixDatabaseTest, ListFailureSkipsToTheNextType)
{
    // Hits the first list call of the next search, the one for type 2. A failed list is passed
    // over and not tried again, so -1 can also mean that the tag exists but its type could not be
    // listed.
    m_store.InjectFailure("list", 999, 1);
    m_store.AddTag("SCADA1", "EARLY", 2);
    // Type 2 fails once, so EARLY is not seen there; T1 of type 17 is found.
    EXPECT_EQ(FindTagType("SCADA1", "EARLY"), -1);
    EXPECT_EQ(FindTagType("SCADA1", "T1"), 17);
}

} // namespace
