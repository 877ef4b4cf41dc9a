#pragma once
// What every store of the simulated node speaks: its statuses, queues, items
// and the rows the administration lists. Free of any storage or system call,
// so the SQLite store of the Linux build and the file store of the Windows
// build answer alike.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixsim {

inline constexpr const char *kDatabaseEnvironment = "QUORVEL_FIXSIM_DB";

// Statuses of the simulated node.
enum NodeStatus : std::int16_t {
    kStatusOk = 0,
    kStatusNodeNotFound = 1101,
    kStatusTagNotFound = 1102,
    kStatusFieldNotFound = 1103,
    kStatusQueueNotFound = 1104,
    kStatusInvalidArgument = 1105,
    kStatusNoDatabase = 1106,
    kStatusDatabaseError = 1107,
    kStatusDatabaseBusy = 1108,
    kStatusQueueEmpty = 6510,
};

// The node's own text of one of its statuses, or empty.
std::string BuiltInStatusText(int status);

class NodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Operations that an injected failure can hit.
enum class Operation { Read, Write, List, Take };
const char *OperationName(Operation operation);

// A queue is either numbered (64, 96: records of 194 bytes) or named.
struct QueueRef
{
    int number = 0;      // non-zero: numbered queue
    std::string name;    // named queue when number is 0

    // "64", "96", "Q1" and "Q2" select the numbered queues; anything else is a name.
    static QueueRef Parse(const std::string &text);
    std::string Display() const;
};

struct QueueItem
{
    int kind = 1;                     // named form: the item kind
    bool coming = true;
    std::uint16_t areaMask = 1;       // numbered form: bit j = area j
    std::vector<std::string> areaNames; // named form: up to fifteen names
    int areaCount = 0;                // named form: the count written to the item
    std::string node;
    std::string tag;
    std::string tag2;                 // named form: the second tag name
    std::string text;
    std::string userText1;            // named form
    std::string userText2;            // named form
    int priority = 0;                 // priority code
    int state = 3;                    // numbered form: the state byte (signed)
};

struct TagRow
{
    std::string name;
    int blockType = 0;
    int position = 0;
    std::int64_t nalm = 0;
};

struct FieldRow
{
    std::string name;
    std::int64_t value = 0;
};

struct QueueRow
{
    std::string display;
    int items = 0;
};

struct FaultRow
{
    std::string operation;
    int status = 0;
    int remaining = 0;
};

} // namespace fixsim
