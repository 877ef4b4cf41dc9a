// The bytes of the node file, the store of the Windows build: a node written
// and read back is the same node, and bytes that are not a whole node are
// refused.
#include "sim/ifix/NodeModel.h"

#include <gtest/gtest.h>

namespace {

// Filled with values a careless format would lose: negative numbers, a text with a nul inside, an
// empty field list, and one tag of one node listed twice with different numbers.
fixsim::NodeModel SampleNode()
{
    fixsim::NodeModel model = fixsim::NodeModel::Fresh();
    model.version = (7u << 16) | 1u;
    model.nodes = {"SCADA1", "SCADA2"};
    model.tags.push_back({"SCADA1", "T1", 17, 1, {{"B_NALM", 1}, {"F_CV", -5}}});
    model.tags.push_back({"SCADA1", "T1", 20, 1, {}});
    fixsim::QueueItem item;
    item.node = "SCADA1";
    item.tag = "T1";
    // The length is given because a string made from the literal alone would stop at the nul: 4 +
    // 1 + 3 = 8 characters.
    item.text = std::string("with\0nul", 8);
    item.areaNames = {"A", "B"};
    item.areaCount = 2;
    item.state = -3;
    model.queues[2].items.push_back(item);
    model.statusTexts[1107] = "Node database error";
    model.failures.push_back({"take", 1107, 2});
    model.announcements["Quorvel"] = 0;
    return model;
}

TEST(NodeModelTest, RoundTripKeepsEverything)
{
    const std::string bytes = SampleNode().Serialize();
    fixsim::NodeModel read;
    ASSERT_TRUE(fixsim::NodeModel::Parse(bytes, read));
    // Comparing the bytes covers all stored fields at once, but would miss a field that Serialize
    // itself leaves out; the next lines check two values directly.
    EXPECT_EQ(read.Serialize(), bytes);
    EXPECT_EQ(read.queues[2].items.at(0).text.size(), 8u);
    EXPECT_EQ(read.queues[2].items.at(0).state, -3);
}

TEST(NodeModelTest, EveryCutOrChangedByteIsRefused)
{
    const std::string bytes = SampleNode().Serialize();
    fixsim::NodeModel read;
    // Each shorter beginning is tried, the empty one included.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(fixsim::NodeModel::Parse(bytes.substr(0, size), read)) << size;
    // One bit is flipped in every seventh byte, each time in a fresh copy, so that changes do not
    // add up.
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x40);
        EXPECT_FALSE(fixsim::NodeModel::Parse(changed, read)) << at;
    }
    // Bytes left over after a whole node are refused as well.
    EXPECT_FALSE(fixsim::NodeModel::Parse(bytes + "x", read));
}

} // namespace
