// The kept tag types over the simulated node's tag list: what is listed once
// is not listed again, a name not yet known is looked for again, and no
// second has more list calls than the bound.
#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixAccess.h"
#include "ifix/FixTagTypeCache.h"

#include <gtest/gtest.h>

namespace {

// Small enough that a handful of tags outlasts one second's calls.
constexpr int kCallsPerSecond = 8;
// One pass over a node whose tags are all of one type: a call per name and
// one that ends each of the 254 types.
constexpr int kEmptyPassCalls = 254;

class FixTagTypeCacheTest : public FixNodeTest
{
protected:
    void SetUp() override
    {
        FixNodeTest::SetUp();
        m_store.AddTag("SCADA1", "T1", 17);
        LoadNode(Flavour::Ifix);
        ClearCallLog();
    }

    int ListCalls() const { return CountCalls("EDA.DLL EdaListTags"); }

    std::uint32_t m_dwNow = 5000;
    CFixTagTypeCache m_cache{[this] { return m_dwNow; }, kCallsPerSecond};
};

TEST_F(FixTagTypeCacheTest, NamesPassedOnTheWayAreKept)
{
    m_store.AddTag("SCADA1", "A", 2);
    m_store.AddTag("SCADA1", "B", 2);
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "B"), 2);
    EXPECT_EQ(ListCalls(), 2);

    ClearCallLog();
    m_dwNow += 1000;
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "B"), 2);
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "A"), 2);
    EXPECT_EQ(ListCalls(), 0);
}

TEST_F(FixTagTypeCacheTest, KeepsTheLowestTypeOfATagListedTwice)
{
    m_store.AddTag("SCADA1", "T1", 5);
    CFixTagTypeCache cache{[this] { return m_dwNow; }};
    EXPECT_EQ(cache.FindTagType("SCADA1", "T1"), 5);
    // Going on past T1 of type 5 meets it again under 17.
    EXPECT_EQ(cache.FindTagType("SCADA1", "NOPE"), -1);
    ClearCallLog();
    EXPECT_EQ(cache.FindTagType("SCADA1", "T1"), 5);
    EXPECT_EQ(ListCalls(), 0);
    EXPECT_EQ(FindTagType("SCADA1", "T1"), 5);
}

TEST_F(FixTagTypeCacheTest, UnknownNameIsLookedForAgainAndFoundOnceAdded)
{
    CFixTagTypeCache cache{[this] { return m_dwNow; }};
    EXPECT_EQ(cache.FindTagType("SCADA1", "LATE"), -1);
    EXPECT_EQ(ListCalls(), kEmptyPassCalls + 1);

    ClearCallLog();
    EXPECT_EQ(cache.FindTagType("SCADA1", "LATE"), -1);
    EXPECT_EQ(ListCalls(), kEmptyPassCalls + 1);

    m_store.AddTag("SCADA1", "LATE", 40);
    EXPECT_EQ(cache.FindTagType("SCADA1", "LATE"), 40);
    // T1 is still known from before.
    ClearCallLog();
    EXPECT_EQ(cache.FindTagType("SCADA1", "T1"), 17);
    EXPECT_EQ(ListCalls(), 0);
}

TEST_F(FixTagTypeCacheTest, WalkStopsAtTheBoundAndGoesOnInTheNextSecond)
{
    for (int i = 0; i < 12; ++i)
        m_store.AddTag("SCADA1", "N" + std::to_string(10 + i), 2);

    EXPECT_EQ(m_cache.FindTagType("SCADA1", "N21"), -1);
    EXPECT_EQ(ListCalls(), kCallsPerSecond);
    // The second's calls are spent: nothing more is listed for any name.
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "N20"), -1);
    EXPECT_EQ(m_cache.FindTagType("OTHER", "X"), -1);
    EXPECT_EQ(ListCalls(), kCallsPerSecond);

    // The next second goes on where the walk stopped, not from the start.
    m_dwNow += 1000;
    ClearCallLog();
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "N21"), 2);
    EXPECT_EQ(ListCalls(), 4);
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "N10"), 2);
    EXPECT_EQ(ListCalls(), 4);
}

TEST_F(FixTagTypeCacheTest, PassThatWentByANewNameIsFollowedByAFreshOne)
{
    CFixTagTypeCache cache{[this] { return m_dwNow; }, 100};
    m_store.AddTag("SCADA1", "A", 2);
    m_store.AddTag("SCADA1", "C", 2);
    // Stops in the middle of the list, past type 2.
    EXPECT_EQ(cache.FindTagType("SCADA1", "NOPE"), -1);
    m_store.AddTag("SCADA1", "B", 2);

    // The rest of the pass takes more than a second's calls...
    m_dwNow += 1000;
    EXPECT_EQ(cache.FindTagType("SCADA1", "B"), -1);
    // ...and then a fresh pass finds B under type 2.
    m_dwNow += 1000;
    EXPECT_EQ(cache.FindTagType("SCADA1", "B"), 2);
}

TEST_F(FixTagTypeCacheTest, ClearForgetsWhatWasListed)
{
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "T1"), -1); // eight calls reach type 9
    m_dwNow += 1000;
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "T1"), 17);
    m_cache.Clear();
    m_dwNow += 1000;
    ClearCallLog();
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "T1"), -1);
    EXPECT_EQ(ListCalls(), kCallsPerSecond);
}

TEST_F(FixTagTypeCacheTest, NothingIsListedWithoutTheLibraries)
{
    ResetFixAccess();
    EXPECT_EQ(m_cache.FindTagType("SCADA1", "T1"), -1);
    EXPECT_EQ(ListCalls(), 0);
}

TEST_F(FixTagTypeCacheTest, UnknownNodeKeepsNoEntryAndIsWalkedAgain)
{
    CFixTagTypeCache cache{[this] { return m_dwNow; }};
    EXPECT_EQ(cache.FindTagType("OTHER", "T1"), -1);
    EXPECT_EQ(GetLastFixStatus(), fixsim::kStatusNodeNotFound);
    EXPECT_EQ(ListCalls(), kEmptyPassCalls);
    EXPECT_EQ(cache.FindTagType("OTHER", "T1"), -1);
    EXPECT_EQ(ListCalls(), 2 * kEmptyPassCalls);
}

} // namespace
