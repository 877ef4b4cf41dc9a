#pragma once
// The simulated node, kept in one store that the node libraries and the
// fixsim tool share; its path comes from the environment variable
// QUORVEL_FIXSIM_DB. Two stores keep the same promises (an item is taken by
// exactly one reader, across processes; a process that dies mid-write loses
// nothing committed): an SQLite database (WAL mode) where SQLite is there,
// and a file store (whole-file lock, atomic replace) where it is not
// (FIXSIM_FILE_STORE, the Windows build).
//
// Library operations answer with a node status (0 = success); administrative
// operations, used by fixsim and by tests, throw NodeError.
#include "sim/ifix/NodeTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#ifndef FIXSIM_FILE_STORE
struct sqlite3;
struct sqlite3_stmt;
#endif

namespace fixsim {

struct NodeModel;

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
#ifdef FIXSIM_FILE_STORE
    bool IsOpen() const { return !m_path.empty(); }
#else
    bool IsOpen() const { return m_db != nullptr; }
#endif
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
#ifdef FIXSIM_FILE_STORE
    // One operation on the whole node under the store's lock: the node is
    // read, changed in memory and, when 'changed', written back atomically.
    int Transact(const std::function<int(NodeModel &, bool &changed)> &work);
    // The same for the administration, which throws.
    void Administer(const std::function<void(NodeModel &, bool &changed)> &work);

    std::string m_path;
#else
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
#endif
};

} // namespace fixsim
