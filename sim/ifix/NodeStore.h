#pragma once
// The simulated node, kept in an SQLite database that the node libraries and
// the fixsim tool share (WAL mode, so both can use it at once). Its path comes
// from the environment variable QUORVEL_FIXSIM_DB.
//
// Library operations answer with a node status (0 = success); administrative
// operations, used by fixsim and by tests, throw NodeError.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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

class NodeStore
{
public:
    NodeStore() = default;
    ~NodeStore();
    NodeStore(const NodeStore &) = delete;
    NodeStore &operator=(const NodeStore &) = delete;

    // The database path from QUORVEL_FIXSIM_DB, empty when unset.
    static std::string PathFromEnvironment();

    // Library side: opens an existing database. Status on failure.
    int OpenExisting(const std::string &path);
    // fixsim side: opens the database, creating it and its default queues
    // (64, 96, "AlarmUserQueue1", "AlarmUserQueue2") when missing.
    void OpenOrCreate(const std::string &path);
    // fixsim side: opens an existing database; throws when there is none.
    void OpenForAdmin(const std::string &path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string &Path() const { return m_path; }

    // ---- library operations (statuses) ----
    int ReadField(const std::string &node, const std::string &tag, const std::string &field,
                  std::int32_t &value);
    int WriteField(const std::string &node, const std::string &tag, const std::string &field,
                   std::int32_t value);
    // The tag after 'position' in the list of a block type; delivered false at the end.
    int NextTag(const std::string &node, int blockType, int &position, std::string &name,
                bool &delivered);
    // Takes the oldest item of a queue, in one transaction.
    int TakeItem(const QueueRef &queue, QueueItem &item);
    std::string StatusText(int status);
    std::uint32_t Version();
    void SetAnnouncement(const std::string &application, std::uint64_t window, bool present);

    // ---- administration (throws NodeError) ----
    void SetVersion(int major, int minor);
    void AddNode(const std::string &node);
    // Adds a tag, or lists a known tag under one more block type.
    void AddTag(const std::string &node, const std::string &tag, int blockType);
    void AddQueue(const std::string &name);
    // Puts an item into a queue; a coming alarm sets B_NALM of a known tag to 1.
    // Returns whether B_NALM was set.
    bool Raise(const QueueRef &queue, const QueueItem &item);
    void SetField(const std::string &node, const std::string &tag, const std::string &field,
                  std::int64_t value);
    std::int64_t GetField(const std::string &node, const std::string &tag,
                          const std::string &field);
    void SetStatusText(int status, const std::string &text);
    // The next 'count' operations of the kind (all kinds when 'any') fail with status.
    void InjectFailure(const std::string &operation, int status, int count);
    void ClearFailures();

    std::vector<std::string> Nodes();
    std::vector<TagRow> Tags(const std::string &node);
    std::vector<FieldRow> Fields(const std::string &node, const std::string &tag);
    std::vector<QueueRow> Queues();
    std::vector<QueueItem> Items(const QueueRef &queue);
    std::vector<FaultRow> Failures();
    std::vector<std::string> Announcements();

private:
    class Statement;
    sqlite3_stmt *Prepare(int slot, const char *sql);
    void Exec(const char *sql);
    void Configure();
    void CreateSchema();
    int ConsumeFailure(Operation operation);
    // kStatusOk when the node exists, kStatusNodeNotFound when it does not,
    // otherwise the database's failure.
    int FindNode(const std::string &node);
    // Status for a field that was not found: which of node, tag or field is missing.
    int MissingFieldReason(const std::string &node, const std::string &tag);
    std::int64_t RequireTag(const std::string &node, const std::string &tag);
    std::int64_t QueueId(const QueueRef &queue);

    sqlite3 *m_db = nullptr;
    std::string m_path;
    std::vector<sqlite3_stmt *> m_statements;
};

} // namespace fixsim
