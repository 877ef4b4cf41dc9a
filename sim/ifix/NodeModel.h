#pragma once
// The whole simulated node in memory, and its bytes in the file store: a
// header, the node, and a checksum over both, so that a file that is not
// one of ours, or was cut short, is refused instead of half read.
#include "sim/ifix/NodeTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fixsim {

struct NodeModel
{
    struct Field
    {
        std::string name;  // compared without regard to case
        std::int64_t value = 0;
    };
    // One listing of a tag under a block type; the fields hang on the tag's
    // first listing.
    struct Tag
    {
        std::string node;
        std::string name;
        int blockType = 0;
        int position = 0;  // the list cursor within (node, block type)
        std::vector<Field> fields;
    };
    struct Queue
    {
        int number = 0;    // non-zero: numbered queue
        std::string name;  // named queue when number is 0
        std::vector<QueueItem> items;  // oldest first
    };
    struct Fault
    {
        std::string operation;  // read, write, list, take or any
        int status = 0;
        int remaining = 0;
    };

    std::uint32_t version = 0;
    std::vector<std::string> nodes;  // sorted
    std::vector<Tag> tags;           // in the order they were listed
    std::vector<Queue> queues;
    std::map<int, std::string> statusTexts;
    std::vector<Fault> failures;     // in the order they were injected
    std::map<std::string, std::int64_t> announcements;

    // A new node database: version 7.0, the queues 64, 96, "AlarmUserQueue1"
    // and "AlarmUserQueue2".
    static NodeModel Fresh();

    std::string Serialize() const;
    // False when the bytes are not a whole node of this kind.
    static bool Parse(std::string_view bytes, NodeModel &model);

    bool HasNode(const std::string &node) const;
    Tag *FirstListing(const std::string &node, const std::string &tag);
    static Field *FindField(Tag &tag, const std::string &field);
    Queue *FindQueue(const QueueRef &queue);
    // The status of the next injected failure of an operation, used up; 0 when none.
    int ConsumeFailure(Operation operation);
    // Status for a field that was not found: which of node, tag or field is missing.
    int MissingFieldReason(const std::string &node, const std::string &tag);
};

} // namespace fixsim
