// The alarm user queue reader against the simulated node: both record forms
// decoded as the node library filled them.
#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"
#include "ifix/FixMessage.h"
#include "tests/support/NamedRows.h"

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

using fixsim::QueueItem;
using fixsim::QueueRef;

namespace {

// Checks that ReadAlarmQueue turns queue items into the right messages, and how it acts on queue
// choice and failures. A test raises items into the store, loads a node of one flavour and reads;
// the flavour and the chosen queue decide whether the numbered or the named record is decoded, and
// an item gives one message for each area it names. The table rows start from a standard item, may
// change it, and list the messages expected. Later tests cover queue selection, arrival order,
// failed takes and two concurrent readers.
struct Expected
{
    std::string area;
    bool coming;
    std::string node;
    std::string tag;
    std::string text;
    std::string user1;
    std::string user2;
    int priority;
    int state;
};

// A wrong count ends this function before an index is used, but not the calling test, since a
// fatal assertion only returns from the function it stands in. The trace adds the record's index
// to a failure message.
void ExpectRecords(const CFixMessageArray &messages, const std::vector<Expected> &expected)
{
    ASSERT_EQ(messages.GetSize(), static_cast<int>(expected.size()));
    for (int i = 0; i < messages.GetSize(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const CFixMessage &m = messages[i];
        const Expected &e = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.m_strArea, e.area);
        EXPECT_EQ(m.m_bComming, e.coming);
        EXPECT_EQ(m.m_strNode, e.node);
        EXPECT_EQ(m.m_strTag, e.tag);
        EXPECT_EQ(m.m_strText, e.text);
        EXPECT_EQ(m.m_strUserTxt1, e.user1);
        EXPECT_EQ(m.m_strUserTxt2, e.user2);
        EXPECT_EQ(m.m_nPriority, e.priority);
        EXPECT_EQ(m.m_nState, e.state);
    }
}

// ---- numbered queue (FIX32 record) ---------------------------------------

struct NumberedCase
{
    const char *name;
    std::function<void(QueueItem &)> change;
    std::vector<Expected> records;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const NumberedCase &row, std::ostream *out) { *out << row.name; }

// A numbered record's text of up to 82 characters stays whole; of a longer one, just the part
// behind the first 82 is kept. Here that is 100 - 82 = 18, the run of t. In the row that fills the
// room, 82 x and 70 z are cut to 138 characters, and 138 - 82 leaves 56 z.
const std::string k100 = std::string(82, 'p') + std::string(18, 't');

// clang-format off
const NumberedCase kNumberedCases[] = {
    {"OneArea", [](QueueItem &) {},
     {{"A", true, "SCADA1", "T1", "Level high", "", "", 3, 3}}},
    {"MaskZeroGivesNoRecord", [](QueueItem &i) { i.areaMask = 0; }, {}},
    {"FirstAndLastArea", [](QueueItem &i) { i.areaMask = 0x8001; },
     {{"A", true, "SCADA1", "T1", "Level high", "", "", 3, 3},
      {"P", true, "SCADA1", "T1", "Level high", "", "", 3, 3}}},
    {"ThreeAreas", [](QueueItem &i) { i.areaMask = 0x0124; },
     {{"C", true, "SCADA1", "T1", "Level high", "", "", 3, 3},
      {"F", true, "SCADA1", "T1", "Level high", "", "", 3, 3},
      {"I", true, "SCADA1", "T1", "Level high", "", "", 3, 3}}},
    {"Text82StaysWhole", [](QueueItem &i) { i.text = std::string(82, 'x'); },
     {{"A", true, "SCADA1", "T1", std::string(82, 'x'), "", "", 3, 3}}},
    {"Text83KeepsItsLastCharacter", [](QueueItem &i) { i.text = std::string(82, 'x') + "y"; },
     {{"A", true, "SCADA1", "T1", "y", "", "", 3, 3}}},
    {"Text100KeepsItsLast18", [](QueueItem &i) { i.text = k100; },
     {{"A", true, "SCADA1", "T1", std::string(18, 't'), "", "", 3, 3}}},
    // A text that fills its room has no NUL: it ends where the tag begins.
    {"TextFillingItsRoom", [](QueueItem &i) { i.text = std::string(82, 'x') + std::string(70, 'z'); },
     {{"A", true, "SCADA1", "T1", std::string(56, 'z'), "", "", 3, 3}}},
    {"TagAndNodeFillingTheirRoom",
     [](QueueItem &i) {
         // All 31 characters of the tag fit its room, but only 17 of the node's 20. Both must end
         // at their room, without a NUL to stop them.
         i.tag = std::string(31, 'T');
         i.node = std::string(20, 'N');
     },
     {{"A", true, std::string(17, 'N'), std::string(31, 'T'), "Level high", "", "", 3, 3}}},
    {"StateZeroGoes", [](QueueItem &i) { i.state = 0; },
     {{"A", false, "SCADA1", "T1", "Level high", "", "", 3, 0}}},
    {"State255IsMinusOneAndComes", [](QueueItem &i) { i.state = 255; },
     {{"A", true, "SCADA1", "T1", "Level high", "", "", 3, -1}}},
    {"PriorityCode1", [](QueueItem &i) { i.priority = 1; },
     {{"A", true, "SCADA1", "T1", "Level high", "", "", 4, 3}}},
    {"PriorityCode2", [](QueueItem &i) { i.priority = 2; },
     {{"A", true, "SCADA1", "T1", "Level high", "", "", 0, 3}}},
    {"EmptyNodeAndTag",
     [](QueueItem &i) {
         i.node.clear();
         i.tag.clear();
     },
     {{"A", true, "", "", "Level high", "", "", 3, 3}}},
};
// clang-format on

class NumberedQueueTest : public FixNodeTest, public ::testing::WithParamInterface<NumberedCase>
{
};

TEST_P(NumberedQueueTest, DecodesTheRecord)
{
    QueueItem item = NumberedItem();
    // The area mask has one bit for each letter, from bit 0 for A to bit 15 for P: 0x0124 sets
    // bits 2, 5 and 8 and gives C, F and I. The state is read as a signed byte, so 255 becomes -1,
    // which counts as coming because it is not zero.
    GetParam().change(item);
    m_store.Raise(QueueRef::Parse("64"), item);
    LoadNode(Flavour::Fix32);

    CFixMessageArray messages;
    // An item without areas is still a successful read: with mask 0 the array stays empty, but the
    // result is true and the status 0.
    EXPECT_TRUE(ReadAlarmQueue(messages));
    EXPECT_EQ(GetLastFixStatus(), 0);
    ExpectRecords(messages, GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(Records, NumberedQueueTest, ::testing::ValuesIn(kNumberedCases),
                         named_rows::RowName());

// ---- named queue (iFIX areas) ---------------------------------------------

struct NamedCase
{
    const char *name;
    std::function<void(QueueItem &)> change;
    std::vector<Expected> records;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const NamedCase &row, std::ostream *out) { *out << row.name; }

// Builds the record that the standard named item gives for one area. The state is -1 throughout
// the named rows, while in the numbered form it comes from the item.
Expected Named(std::string area, bool coming = true, std::string tag = "T1")
{
    return {std::move(area), coming, "SCADA1", std::move(tag), "Level high", "user one",
            "user two", 3, -1};
}

// clang-format off
const NamedCase kNamedCases[] = {
    {"OneArea", [](QueueItem &) {}, {Named("Norvicaster.Plant")}},
    {"NoAreaNamesGivesAll",
     [](QueueItem &i) {
         i.areaNames.clear();
         // With count 0 one record comes out under the area name ALL, where the numbered form
         // gives none for an empty mask.
         i.areaCount = 0;
     },
     {Named("ALL")}},
    {"EmptySecondNameIsSkipped",
     [](QueueItem &i) {
         i.areaNames = {"North", "", "South"};
         // The count includes the empty slot. Counting just the filled names would end the reading
         // before South.
         i.areaCount = 3;
     },
     {Named("North"), Named("South")}},
    {"NegativeCountGivesNoRecord", [](QueueItem &i) { i.areaCount = -1; }, {}},
    {"CountBeyondFifteenReadsFifteenSlots",
     [](QueueItem &i) {
         i.areaNames.clear();
         for (int n = 0; n < 15; ++n)
             i.areaNames.push_back("Area" + std::to_string(n));
         // The record has 15 name slots, so a count of 1000 must not lead the reader past them.
         i.areaCount = 1000;
     },
     [] {
         std::vector<Expected> all;
         for (int n = 0; n < 15; ++n)
             all.push_back(Named("Area" + std::to_string(n)));
         return all;
     }()},
    {"NameFillingItsSlot",
     [](QueueItem &i) {
         // Thirty characters fill the slot and leave no NUL, so the name must end with the slot
         // and not run into the b that follows.
         i.areaNames = {std::string(30, 'a'), "b"};
         i.areaCount = 2;
     },
     {Named(std::string(30, 'a')), Named("b")}},
    {"KindOneWithBothTagsTakesTheFirst", [](QueueItem &i) { i.tag2 = "SECOND"; },
     {Named("Norvicaster.Plant")}},
    {"KindTwoWithoutFirstTagTakesTheSecond",
     [](QueueItem &i) {
         // Kind 2 uses the second tag only when the first is empty; the next row, with both set,
         // expects no tag at all. Both rows go, although the item's coming flag is set.
         i.kind = 2;
         i.tag.clear();
         i.tag2 = "SECOND";
     },
     {Named("Norvicaster.Plant", false, "SECOND")}},
    {"KindTwoWithFirstTagHasNoTag",
     [](QueueItem &i) {
         i.kind = 2;
         i.tag2 = "SECOND";
     },
     {Named("Norvicaster.Plant", false, "")}},
    {"KindOneNotComingGoes", [](QueueItem &i) { i.coming = false; },
     {Named("Norvicaster.Plant", false)}},
    {"KindZeroComingGoesWithoutTag", [](QueueItem &i) { i.kind = 0; },
     {Named("Norvicaster.Plant", false, "")}},
    {"PriorityCode1", [](QueueItem &i) { i.priority = 1; },
     [] {
         Expected e = Named("Norvicaster.Plant");
         // The priority is mapped, not copied: code 1 becomes 4, and code 2 in the next row
         // becomes 0. The numbered form maps both the same way.
         e.priority = 4;
         return std::vector<Expected> {e};
     }()},
    {"PriorityCode2", [](QueueItem &i) { i.priority = 2; },
     [] {
         Expected e = Named("Norvicaster.Plant");
         e.priority = 0;
         return std::vector<Expected> {e};
     }()},
    {"LongTextIsNotCut", [](QueueItem &i) { i.text = std::string(120, 'x'); },
     [] {
         Expected e = Named("Norvicaster.Plant");
         e.text = std::string(120, 'x');
         return std::vector<Expected> {e};
     }()},
    // Texts that fill their rooms carry no NUL and are cut at the room.
    {"TextsFillingTheirRooms",
     [](QueueItem &i) {
         // Each value is longer than its room. The text is cut from 140 to 133, the node from 110
         // to 100, the tag from 40 to 31, and the user texts from 90 to 83 and 85.
         i.text = std::string(140, 'x');
         i.node = std::string(110, 'N');
         i.tag = std::string(40, 'T');
         i.userText1 = std::string(90, '1');
         i.userText2 = std::string(90, '2');
     },
     [] {
         return std::vector<Expected> {{"Norvicaster.Plant", true, std::string(100, 'N'),
                                        std::string(31, 'T'), std::string(133, 'x'),
                                        std::string(83, '1'), std::string(85, '2'), 3, -1}};
     }()},
};
// clang-format on

class NamedQueueTest : public FixNodeTest, public ::testing::WithParamInterface<NamedCase>
{
};

TEST_P(NamedQueueTest, DecodesTheAreas)
{
    QueueItem item = NamedItem();
    GetParam().change(item);
    m_store.Raise(QueueRef::Parse("AlarmUserQueue1"), item);
    LoadNode(Flavour::Ifix);

    CFixMessageArray messages;
    EXPECT_TRUE(ReadAlarmQueue(messages));
    EXPECT_EQ(GetLastFixStatus(), 0);
    ExpectRecords(messages, GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(Records, NamedQueueTest, ::testing::ValuesIn(kNamedCases),
                         named_rows::RowName());

// ---- queue selection ----------------------------------------------------

struct SelectCase
{
    const char *name;
    bool ifix;          // detection of an iFIX node first
    std::string before; // a queue chosen before, empty for none
    std::string queue;
    std::string expectedName;
    int expectedNumber;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const SelectCase &row, std::ostream *out) { *out << row.name; }

// Number 64 is the first queue and 96 the second; 0 means that the queue is read by name. On iFIX
// the exact names Q1 and Q2 give a number, the others here do not. On FIX32 the two AlarmUserQueue
// names give numbers as well, and an unknown name replaces the name but keeps the number, here the
// 96 left by Q2.
const SelectCase kSelectCases[] = {
    {"IfixQ2IsNumbered", true, "", "Q2", "Q2", 96},
    {"IfixQ1IsNumbered", true, "", "Q1", "Q1", 64},
    {"IfixSecondQueueIsNamed", true, "", "AlarmUserQueue2", "AlarmUserQueue2", 0},
    {"IfixLowerCaseQ1IsNamed", true, "", "q1", "q1", 0},
    {"Fix32OtherNameKeepsTheNumber", false, "Q2", "MyQueue", "MyQueue", 96},
    {"Fix32SecondQueueName", false, "", "AlarmUserQueue2", "AlarmUserQueue2", 96},
    {"Fix32FirstQueueName", false, "Q2", "AlarmUserQueue1", "AlarmUserQueue1", 64},
};

class SelectQueueTest : public FixNodeTest, public ::testing::WithParamInterface<SelectCase>
{
};

TEST_P(SelectQueueTest, SetsNameAndNumber)
{
    LoadNode(GetParam().ifix ? Flavour::Ifix : Flavour::Fix32);
    // This has to come after LoadNode, as detecting a FIX32 node selects Q1 itself.
    if (!GetParam().before.empty())
        SetAlarmQueue(GetParam().before);
    SetAlarmQueue(GetParam().queue);
    EXPECT_EQ(FixAccessState().m_strQueueName, GetParam().expectedName);
    EXPECT_EQ(FixAccessState().m_nQueueNumber, GetParam().expectedNumber);
}

INSTANTIATE_TEST_SUITE_P(Names, SelectQueueTest, ::testing::ValuesIn(kSelectCases),
                         named_rows::RowName());

TEST_F(FixNodeTest, QueueChosenBeforeDetectionStaysNumberedOnIfix)
{
    // Before detection the node is not known to be iFIX, so the name gets number 64. Detection
    // leaves that number alone, and the iFIX node is then read through the numbered call.
    SetAlarmQueue("AlarmUserQueue1");
    EXPECT_EQ(FixAccessState().m_nQueueNumber, 64);
    m_store.Raise(QueueRef::Parse("64"), NumberedItem());
    LoadNode(Flavour::Ifix);
    EXPECT_EQ(FixAccessState().m_nQueueNumber, 64);

    CFixMessageArray messages;
    EXPECT_TRUE(ReadAlarmQueue(messages));
    EXPECT_EQ(CountCalls("EDA.DLL EdaTakeQueueItem 64"), 1);
    EXPECT_EQ(CountCalls("EDA.DLL EdaTakeNamedQueueItem"), 0);
}

TEST_F(FixNodeTest, Fix32ReadWithoutANumberSelectsTheFirstQueue)
{
    LoadNode(Flavour::Fix32);
    // Detection has already selected Q1; this takes the number back, so that the read itself has
    // to select the queue.
    FixAccessState().m_nQueueNumber = 0;
    m_store.Raise(QueueRef::Parse("64"), NumberedItem());

    CFixMessageArray messages;
    EXPECT_TRUE(ReadAlarmQueue(messages));
    EXPECT_EQ(FixAccessState().m_strQueueName, "Q1");
    EXPECT_EQ(FixAccessState().m_nQueueNumber, 64);
    EXPECT_EQ(messages.GetSize(), 1);
}

TEST_F(FixNodeTest, IfixNodeReadsTheSecondNumberedQueue)
{
    m_store.Raise(QueueRef::Parse("96"), NumberedItem());
    LoadNode(Flavour::Ifix);
    SetAlarmQueue("Q2");
    CFixMessageArray messages;
    EXPECT_TRUE(ReadAlarmQueue(messages));
    EXPECT_EQ(messages.GetSize(), 1);
    EXPECT_EQ(CountCalls("EDA.DLL EdaTakeQueueItem 96"), 1);
}

TEST_F(FixNodeTest, ItemsComeInArrivalOrderAndEmptyQueueEndsWith6510)
{
    LoadNode(Flavour::Ifix);
    for (const char *text : {"first", "second", "third"}) {
        QueueItem item = NamedItem();
        item.text = text;
        m_store.Raise(QueueRef::Parse("AlarmUserQueue1"), item);
    }
    CFixMessageArray messages;
    // Each successful read appends to the same array. The loop would end on a failure too, so the
    // check for 6510 below is what shows that the queue was emptied.
    while (ReadAlarmQueue(messages)) {
    }
    EXPECT_EQ(GetLastFixStatus(), 6510);
    ASSERT_EQ(messages.GetSize(), 3);
    EXPECT_EQ(messages[0].m_strText, "first");
    EXPECT_EQ(messages[1].m_strText, "second");
    EXPECT_EQ(messages[2].m_strText, "third");
}

TEST_F(FixNodeTest, FailedTakeLeavesTheArrayAndTheItem)
{
    m_store.Raise(QueueRef::Parse("AlarmUserQueue1"), NamedItem());
    m_store.InjectFailure("take", 1234, 1);
    LoadNode(Flavour::Ifix);

    CFixMessageArray messages;
    // This record tells an untouched array from a cleared one: the size stays 1 after the failure
    // and grows to 2 with the next read.
    messages.Add(CFixMessage {});
    EXPECT_FALSE(ReadAlarmQueue(messages));
    EXPECT_EQ(GetLastFixStatus(), 1234);
    EXPECT_EQ(messages.GetSize(), 1);

    // The item was not lost: the next read takes it.
    EXPECT_TRUE(ReadAlarmQueue(messages));
    EXPECT_EQ(messages.GetSize(), 2);
}

TEST_F(FixNodeTest, UnknownNamedQueueReportsItsStatus)
{
    LoadNode(Flavour::Ifix);
    SetAlarmQueue("NoSuchQueue");
    CFixMessageArray messages;
    EXPECT_FALSE(ReadAlarmQueue(messages));
    EXPECT_EQ(GetLastFixStatus(), fixsim::kStatusQueueNotFound);
    EXPECT_EQ(GetFixStatusText(), "Alarm user queue not found");
}

TEST_F(FixNodeTest, MissingDatabaseReportsItsStatus)
{
    LoadNode(Flavour::Ifix);
    ::setenv(fixsim::kDatabaseEnvironment, (TestRoot() / "nowhere.db").string().c_str(), 1);
    CFixMessageArray messages;
    EXPECT_FALSE(ReadAlarmQueue(messages));
    EXPECT_EQ(GetLastFixStatus(), fixsim::kStatusNoDatabase);
    // Opening must not create the file: a database made on the spot would hide the wrong path.
    EXPECT_FALSE(std::filesystem::exists(TestRoot() / "nowhere.db"));
}

// Two readers of one queue, each with its own connection, take every item
// exactly once.
TEST_F(FixNodeTest, TwoReadersNeverTakeTheSameItem)
{
    constexpr int kItems = 200;
    for (int n = 0; n < kItems; ++n) {
        QueueItem item = NamedItem();
        item.text = std::to_string(n);
        m_store.Raise(QueueRef::Parse("AlarmUserQueue1"), item);
    }
    // Each thread fills its own vector, so these need no lock; the shared flag is atomic.
    std::vector<std::string> taken[2];
    std::atomic<bool> failed {false};
    auto reader = [&](std::vector<std::string> &out) {
        fixsim::NodeStore store;
        if (store.OpenExisting(m_dbPath.string()) != 0) {
            failed = true;
            return;
        }
        for (;;) {
            QueueItem item;
            const int status = store.TakeItem(QueueRef::Parse("AlarmUserQueue1"), item);
            // The items were all raised before the threads started, so an empty queue means that
            // the work is done.
            if (status == fixsim::kStatusQueueEmpty)
                return;
            if (status != 0) {
                failed = true;
                return;
            }
            out.push_back(item.text);
        }
    };
    // std::thread copies its arguments, so std::ref is needed to let the reader fill the vector
    // itself.
    std::thread first(reader, std::ref(taken[0]));
    std::thread second(reader, std::ref(taken[1]));
    first.join();
    second.join();

    ASSERT_FALSE(failed);
    std::set<std::string> all(taken[0].begin(), taken[0].end());
    all.insert(taken[1].begin(), taken[1].end());
    // Both counts are needed: with one item lost and another taken twice, the total would still be
    // 200, but the set would hold 199 texts.
    EXPECT_EQ(taken[0].size() + taken[1].size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kItems));
}

} // namespace
