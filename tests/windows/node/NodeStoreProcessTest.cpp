// The file store across processes: readers in two processes take every item
// exactly once between them, and a writer ended by TerminateProcess in the
// middle of its work leaves a readable node that holds everything it had
// committed.
#include "tests/windows/node/NodeTestSupport.h"

#include "sim/ifix/NodeStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// Parent and children work on the same node.db. The children learn of it and of the DLL directory
// through inherited environment variables, so SetUp sets both before a test starts any child.
class NodeStoreProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.Path().empty());
        _putenv_s(fixsim::kDatabaseEnvironment, m_scratch.File("node.db").c_str());
        _putenv_s("QUORVEL_TEST_NODE_DIR", NodeDir(NodeKind::Ifix).c_str());
        m_store.OpenOrCreate(m_scratch.File("node.db"));
        m_store.AddNode("SCADA1");
    }

    void TearDown() override
    {
        m_store.Close();
        _putenv_s(fixsim::kDatabaseEnvironment, "");
        _putenv_s("QUORVEL_TEST_NODE_DIR", "");
    }

    static fixsim::QueueItem Item(const std::string &text)
    {
        fixsim::QueueItem item;
        item.node = "SCADA1";
        item.tag = "T1";
        item.text = text;
        item.areaNames = {"Norvicaster.Plant"};
        item.areaCount = 1;
        return item;
    }

    // Declared before the store and so destroyed after it: the directory is removed once the store
    // is gone.
    ScratchDir m_scratch;
    fixsim::NodeStore m_store;
};

TEST_F(NodeStoreProcessTest, TwoReadersTakeDistinctItems)
{
    constexpr int kItems = 120;
    const fixsim::QueueRef queue = fixsim::QueueRef::Parse("AlarmUserQueue1");
    for (int i = 1; i <= kItems; ++i)
        m_store.Raise(queue, Item("item " + std::to_string(i)));

    // The process id keeps test programs running side by side from sharing one event.
    const std::string goName = "Local\\quorvel-node-test-go-" + std::to_string(GetCurrentProcessId());
    // A manual-reset event, not yet set: a single SetEvent releases both readers and stays set for
    // one that comes to its wait late. An auto-reset event would let just one through.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, goName.c_str());
    ASSERT_NE(go, nullptr);
    {
        // Each reader writes a file of its own, so the two outputs can't mix. Both must find the
        // queue empty and end with 0 before the files are read.
        ChildProcess first({"take", "AlarmUserQueue1", m_scratch.File("first.txt"), goName});
        ChildProcess second({"take", "AlarmUserQueue1", m_scratch.File("second.txt"), goName});
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(second.Started());
        SetEvent(go);
        EXPECT_EQ(first.Wait(60000), 0);
        EXPECT_EQ(second.Wait(60000), 0);
    }
    CloseHandle(go);

    // A multiset keeps duplicates, so an item taken by both readers makes the comparison fail; a
    // plain set would hide it.
    std::multiset<std::string> taken;
    for (const char *file : {"first.txt", "second.txt"})
        for (const std::string &line : ReadLines(m_scratch.File(file)))
            taken.insert(line);
    std::multiset<std::string> expected;
    for (int i = 1; i <= kItems; ++i)
        expected.insert("item " + std::to_string(i));
    EXPECT_EQ(taken, expected);
    EXPECT_TRUE(m_store.Items(queue).empty());
}

TEST_F(NodeStoreProcessTest, WriterKilledMidWriteLosesNothingCommitted)
{
    const fixsim::QueueRef queue = fixsim::QueueRef::Parse("AlarmUserQueue2");
    // A fuller node makes each write longer, and a kill inside one likelier.
    for (int i = 0; i < 400; ++i)
        m_store.Raise(fixsim::QueueRef::Parse("AlarmUserQueue1"), Item(std::string(120, 'x')));

    // Each round waits for more notes, 3, 6, 9 and then 12, so the kills fall at different stages
    // of the writer's work.
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string progress = m_scratch.File("progress-" + std::to_string(round) + ".txt");
        ChildProcess writer({"raise", "AlarmUserQueue2", progress});
        ASSERT_TRUE(writer.Started());
        const std::size_t wanted = static_cast<std::size_t>(3 * round);
        // Looks every 5 ms, at most 3000 times, which is 15 seconds of sleeping; a writer that is
        // too slow fails the size check below.
        for (int wait = 0; wait < 3000 && ReadLines(progress).size() < wanted; ++wait)
            Sleep(5);
        // Kill also waits for the process to end, so the notes read next are no longer growing.
        writer.Kill();
        const std::vector<std::string> committed = ReadLines(progress);
        ASSERT_GE(committed.size(), wanted);

        // A new store object has to open what the killed writer left on disk, as a later program
        // would.
        fixsim::NodeStore after;
        ASSERT_NO_THROW(after.OpenForAdmin(m_scratch.File("node.db")));
        const std::vector<fixsim::QueueItem> items = after.Items(queue);
        // Every noted item is there, in order; at most one more was
        // committed before its note could be written.
        ASSERT_GE(items.size(), committed.size());
        ASSERT_LE(items.size(), committed.size() + 1);
        // The numbers start at 1 in every round because each writer counts from 1 and the round
        // before emptied the queue.
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].text, "item " + std::to_string(i + 1));
        EXPECT_EQ(after.Items(fixsim::QueueRef::Parse("AlarmUserQueue1")).size(), 400u);

        // The dead writer's lock went with it: the node takes new work.
        fixsim::QueueItem taken;
        EXPECT_EQ(after.TakeItem(queue, taken), fixsim::kStatusOk);
        EXPECT_EQ(taken.text, "item 1");
        // Empties the queue for the next round, whose checks count from item 1.
        while (after.TakeItem(queue, taken) == fixsim::kStatusOk) {
        }
        // A new file the writer left half written went with the next write.
        WIN32_FIND_DATAA entry;
        HANDLE left = FindFirstFileA(m_scratch.File(".node.db.tmp*").c_str(), &entry);
        EXPECT_EQ(left, INVALID_HANDLE_VALUE) << entry.cFileName;
        if (left != INVALID_HANDLE_VALUE)
            FindClose(left);
    }
}

TEST_F(NodeStoreProcessTest, CutFileIsRefusedNotHalfRead)
{
    m_store.Raise(fixsim::QueueRef::Parse("AlarmUserQueue1"), Item("kept"));
    const std::string path = m_scratch.File("node.db");
    // Share mode 0 lets the open succeed only if nobody else has the file open, so the test's
    // store must not be holding it here, although it hasn't been closed.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const DWORD size = GetFileSize(file, nullptr);
    // SetEndOfFile cuts at the file pointer, so the first half stays: 1000 bytes become 500.
    SetFilePointer(file, static_cast<LONG>(size / 2), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);

    fixsim::QueueItem item;
    // The damage shows in three ways: a store already open reports a database error, OpenExisting
    // finds no database, and OpenOrCreate throws rather than starting an empty node over the
    // damaged file.
    EXPECT_EQ(m_store.TakeItem(fixsim::QueueRef::Parse("AlarmUserQueue1"), item), fixsim::kStatusDatabaseError);
    fixsim::NodeStore reopened;
    EXPECT_EQ(reopened.OpenExisting(path), fixsim::kStatusNoDatabase);
    EXPECT_THROW(reopened.OpenOrCreate(path), fixsim::NodeError);
}

} // namespace
