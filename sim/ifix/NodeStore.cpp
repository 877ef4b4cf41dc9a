/*
 * Runs the library side of the store against SQLite, from opening and creating the database to
 * reading fields, walking tag lists and taking queue items. Opening runs Configure, which sets up
 * the connection and empties the statement slots; the operations then fetch their SQL through
 * Prepare, bind, step and let CReset release the statement. ReadField, WriteField, NextTag and
 * TakeItem ask ConsumeFailure whether an injected failure is due before they touch their data.
 * SQLite results become node statuses through StatusOf, while the opening calls for the
 * administration throw NodeError.
 */
#include "sim/ifix/NodeStore.h"
#include "sim/ifix/NodeStatements.h"

#include <sqlite3.h>

#include <cstdlib>
#include <limits>

namespace fixsim {
namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
// The major number sits in the upper 16 bits and the minor in the lower, so 7.0 is stored as 7 *
// 65536 = 458752.
constexpr std::uint32_t kDefaultVersion = (7u << 16) | 0u;

// The ON DELETE CASCADE clauses take effect only while foreign_keys is on for the connection,
// which Configure sees to. The CHECK on queues demands exactly one of number and name, so a NULL
// tells the two kinds apart. AUTOINCREMENT keeps a seq from being used again after its item is
// deleted, so ordering by seq stays arrival order.
const char *const kSchema = R"sql(
CREATE TABLE node_info(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;
CREATE TABLE nodes(name TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;
CREATE TABLE tags(
    id INTEGER PRIMARY KEY,
    node TEXT NOT NULL REFERENCES nodes(name) ON DELETE CASCADE,
    name TEXT NOT NULL,
    block_type INTEGER NOT NULL,
    position INTEGER NOT NULL,          -- the list cursor within (node, block_type)
    UNIQUE(node, name, block_type),     -- a tag may be listed under more than one type;
    UNIQUE(node, block_type, position)); -- its fields hang on its first listing
CREATE TABLE fields(
    tag_id INTEGER NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE,
    value INTEGER NOT NULL,
    PRIMARY KEY(tag_id, name)) WITHOUT ROWID;
CREATE TABLE queues(
    id INTEGER PRIMARY KEY,
    number INTEGER UNIQUE,              -- numbered queues (194-byte records)
    name TEXT UNIQUE,                   -- named queues (fifteen areas)
    CHECK ((number IS NULL) <> (name IS NULL)));
CREATE TABLE items(
    seq INTEGER PRIMARY KEY AUTOINCREMENT, -- arrival order
    queue_id INTEGER NOT NULL REFERENCES queues(id) ON DELETE CASCADE,
    kind INTEGER NOT NULL,
    coming INTEGER NOT NULL,
    area_mask INTEGER NOT NULL,
    area_count INTEGER NOT NULL,
    node TEXT NOT NULL,
    tag TEXT NOT NULL,
    tag2 TEXT NOT NULL,
    text TEXT NOT NULL,
    user1 TEXT NOT NULL,
    user2 TEXT NOT NULL,
    priority INTEGER NOT NULL,
    state INTEGER NOT NULL);
CREATE INDEX items_by_queue ON items(queue_id, seq);
CREATE TABLE item_areas(
    item INTEGER NOT NULL REFERENCES items(seq) ON DELETE CASCADE,
    slot INTEGER NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY(item, slot)) WITHOUT ROWID;
CREATE TABLE status_texts(status INTEGER PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE failures(
    id INTEGER PRIMARY KEY,
    operation TEXT NOT NULL,            -- read, write, list, take or any
    status INTEGER NOT NULL,
    remaining INTEGER NOT NULL);
CREATE TABLE announcements(application TEXT PRIMARY KEY NOT NULL, window INTEGER NOT NULL)
    WITHOUT ROWID;
)sql";

// Slots of the cached statements of the library operations.
enum Slot {
    kReadField,
    kWriteField,
    kNextTag,
    kNodeExists,
    kTagId,
    kFieldExists,
    kAnyFailure,
    kConsumeFailure,
    kStatusText,
    kVersion,
    kQueueByNumber,
    kQueueByName,
    kOldestItem,
    kItemAreas,
    kDeleteItem,
    // Has to stay last: it is the number of slots Configure gives m_statements.
    kSlotCount
};

// Resets a cached statement when the operation ends, however it ends.
class CReset
{
public:
    explicit CReset(sqlite3_stmt *statement) : m_statement(statement) {}
    ~CReset()
    {
        if (m_statement != nullptr) {
            // A statement left standing on a row would keep its read transaction open. Column
            // values must therefore be copied out before the CReset goes out of scope.
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    CReset(const CReset &) = delete;
    CReset &operator=(const CReset &) = delete;

private:
    sqlite3_stmt *m_statement;
};

// Extended result codes are switched on, so the low byte is taken to get the primary code:
// SQLITE_BUSY_SNAPSHOT is 517 = 2 * 256 + 5, and 5 is SQLITE_BUSY. Busy and locked get a status of
// their own, so callers can tell contention from other failures.
int StatusOf(int sqliteResult)
{
    switch (sqliteResult & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kStatusDatabaseBusy;
    default:
        return kStatusDatabaseError;
    }
}

} // namespace

NodeStore::~NodeStore() { Close(); }

std::string NodeStore::PathFromEnvironment()
{
    const char *path = std::getenv(kDatabaseEnvironment);
    // Building a std::string from a null pointer is undefined, so an unset variable becomes the
    // empty path, which the open methods turn down.
    return path != nullptr ? std::string(path) : std::string();
}

// Also serves a store that is only half open: finalizing a null slot does nothing, and a null m_db
// is skipped. Statements go first because sqlite3_close refuses a connection that still has
// unfinalized ones. Clearing the members makes a second call do nothing.
void NodeStore::Close()
{
    for (sqlite3_stmt *statement : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    if (m_db != nullptr)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_path.clear();
}

void NodeStore::Configure()
{
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    // SQLite keeps this setting per connection and ignores a change inside a transaction, so it is
    // made on each open, before any BEGIN. Without it, deleting an item would leave its area names
    // behind.
    Exec("PRAGMA foreign_keys = ON");
    // In WAL mode this syncs at checkpoints rather than at each commit: a process that dies loses
    // no commit, though a power cut may undo the latest ones.
    Exec("PRAGMA synchronous = NORMAL");
    m_statements.assign(kSlotCount, nullptr);
}

void NodeStore::Exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is copied into a string first, because SQLite allocated it and it has to be
        // freed before the throw.
        std::string text = message != nullptr ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw NodeError("node database: " + text);
    }
}

// Answers kStatusNoDatabase for every failure, be it an empty path, a missing file or content of
// another kind. m_path is set last, so Path() stays empty unless opening succeeded.
int NodeStore::OpenExisting(const std::string &path)
{
    Close();
    if (path.empty())
        return kStatusNoDatabase;
    // Without SQLITE_OPEN_CREATE a missing file is an error and no empty database appears. SQLite
    // can hand back a handle even when opening fails, which is why Close follows.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        Close();
        return kStatusNoDatabase;
    }
    // Opening does not read the file yet. Content that is no SQLite database shows up here, as a
    // NodeError from the first statement that needs it.
    try {
        Configure();
        Statement schema(m_db, "SELECT value FROM node_info WHERE key = 'schema'");
        if (!schema.Step() || schema.Int(0) != kSchemaVersion) {
            Close();
            return kStatusNoDatabase;
        }
    } catch (const NodeError &) {
        Close();
        return kStatusNoDatabase;
    }
    m_path = path;
    return kStatusOk;
}

// Turns the status of OpenExisting into an exception. The empty path is tested beforehand so that
// the user is told how to name a database, not that one is missing.
void NodeStore::OpenForAdmin(const std::string &path)
{
    if (path.empty())
        throw NodeError(std::string("no node database: set ") + kDatabaseEnvironment
                        + " or pass --db PATH");
    const int status = OpenExisting(path);
    if (status != kStatusOk)
        throw NodeError("no node database at " + path + " (create one with: fixsim create NODE)");
}

// Leaves the store either fully open or closed with a NodeError thrown. A database that is already
// there keeps its contents; its schema number is checked in the same way as a new one's.
void NodeStore::OpenOrCreate(const std::string &path)
{
    Close();
    if (path.empty())
        throw NodeError(std::string("no node database: set ") + kDatabaseEnvironment
                        + " or pass --db PATH");
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // The error text belongs to the connection, so it is copied before Close releases it. A
        // null handle means SQLite could not even allocate one.
        const std::string message = m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory";
        Close();
        throw NodeError("cannot open " + path + ": " + message);
    }
    try {
        Configure();
        // The journal mode cannot change to WAL inside a transaction, so this precedes BEGIN. It
        // is stored in the file, which is why OpenExisting does not set it.
        Exec("PRAGMA journal_mode = WAL");
        // Taking the write lock before looking for node_info makes check and creation one step. Of
        // two processes creating the same file, the second waits, then finds the table and skips
        // CreateSchema.
        Exec("BEGIN IMMEDIATE");
        Statement exists(m_db, "SELECT 1 FROM sqlite_schema WHERE name = 'node_info'");
        if (!exists.Step())
            CreateSchema();
        Exec("COMMIT");
        Statement schema(m_db, "SELECT value FROM node_info WHERE key = 'schema'");
        if (!schema.Step() || schema.Int(0) != kSchemaVersion)
            throw NodeError(path + " is not a node database of this kind");
    } catch (const NodeError &) {
        // Autocommit is off only between BEGIN and COMMIT, so errors outside that span skip the
        // rollback. It is run without Exec, whose own exception would replace the one being
        // handled.
        if (m_db != nullptr && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        Close();
        throw;
    }
    m_path = path;
}

// Must run inside the transaction of OpenOrCreate: a failure halfway then leaves no tables behind,
// and no other process sees node_info without its schema row.
void NodeStore::CreateSchema()
{
    Exec(kSchema);
    Statement info(m_db, "INSERT INTO node_info(key, value) VALUES ('schema', ?1), ('version', ?2)");
    info.Bind(1, std::int64_t {kSchemaVersion}).Bind(2, std::int64_t {kDefaultVersion}).Step();
    Exec("INSERT INTO queues(number) VALUES (64), (96)");
    Exec("INSERT INTO queues(name) VALUES ('AlarmUserQueue1'), ('AlarmUserQueue2')");
}

// Hands out the cached statement of a slot, preparing it on first use. The SQL is ignored once the
// slot is filled, so each slot must go with one fixed text. A failed prepare leaves the slot null,
// so the next call tries again. The store must be open, since Configure sizes the slots.
sqlite3_stmt *NodeStore::Prepare(int slot, const char *sql)
{
    sqlite3_stmt *&statement = m_statements[static_cast<std::size_t>(slot)];
    if (statement == nullptr
        && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
               != SQLITE_OK)
        statement = nullptr;
    return statement;
}

// ---- library operations ------------------------------------------------

int NodeStore::ConsumeFailure(Operation operation)
{
    // Cheap check first: most calls find no injected failure and stay readers.
    sqlite3_stmt *any = Prepare(kAnyFailure,
        "SELECT 1 FROM failures WHERE remaining > 0 AND operation IN ('any', ?1) LIMIT 1");
    if (any == nullptr)
        return kStatusDatabaseError;
    {
        // SQLITE_STATIC makes no copy, so the operation name must stay valid until the reset. The
        // block ends the read before the UPDATE below; carried on into a write, it could fail as
        // busy once another process had committed in between.
        CReset reset(any);
        sqlite3_bind_text(any, 1, OperationName(operation), -1, SQLITE_STATIC);
        const int result = sqlite3_step(any);
        if (result == SQLITE_DONE)
            return kStatusOk;
        if (result != SQLITE_ROW)
            return StatusOf(result);
    }
    // One statement, so two callers never use up the same failure twice.
    sqlite3_stmt *consume = Prepare(kConsumeFailure,
        "UPDATE failures SET remaining = remaining - 1 WHERE id = ("
        " SELECT id FROM failures WHERE remaining > 0 AND operation IN ('any', ?1)"
        " ORDER BY id LIMIT 1) RETURNING status");
    if (consume == nullptr)
        return kStatusDatabaseError;
    CReset reset(consume);
    sqlite3_bind_text(consume, 1, OperationName(operation), -1, SQLITE_STATIC);
    int result = sqlite3_step(consume);
    // Another caller may have used up the last failure since the check above. The UPDATE then
    // matches no row and the operation goes ahead.
    if (result == SQLITE_DONE)
        return kStatusOk;
    if (result != SQLITE_ROW)
        return StatusOf(result);
    // Read before stepping on, because the next step invalidates the row. The loop then runs the
    // UPDATE to its end.
    const int status = sqlite3_column_int(consume, 0);
    while (result == SQLITE_ROW)
        result = sqlite3_step(consume);
    return status;
}

// Value is written only on success. The injected failure is consumed before the lookup, so it is
// reported, and used up, even for a node that does not exist; a store that is not open uses up
// none.
int NodeStore::ReadField(const std::string &node, const std::string &tag,
                         const std::string &field, std::int32_t &value)
{
    if (m_db == nullptr)
        return kStatusNoDatabase;
    if (const int failure = ConsumeFailure(Operation::Read))
        return failure;
    // The join covers every listing of the tag, but AddTag and SetField attach fields to the first
    // one only, so one row at most matches. Field names compare without regard to ASCII case, so
    // b_nalm finds B_NALM.
    sqlite3_stmt *read = Prepare(kReadField,
        "SELECT f.value FROM tags t JOIN fields f ON f.tag_id = t.id"
        " WHERE t.node = ?1 AND t.name = ?2 AND f.name = ?3");
    if (read == nullptr)
        return kStatusDatabaseError;
    CReset reset(read);
    BindText(read, 1, node);
    BindText(read, 2, tag);
    BindText(read, 3, field);
    const int result = sqlite3_step(read);
    if (result == SQLITE_ROW) {
        value = static_cast<std::int32_t>(sqlite3_column_int64(read, 0));
        return kStatusOk;
    }
    if (result != SQLITE_DONE)
        return StatusOf(result);
    return MissingFieldReason(node, tag);
}

int NodeStore::FindNode(const std::string &node)
{
    sqlite3_stmt *nodeExists = Prepare(kNodeExists, "SELECT 1 FROM nodes WHERE name = ?1");
    if (nodeExists == nullptr)
        return kStatusDatabaseError;
    CReset reset(nodeExists);
    BindText(nodeExists, 1, node);
    const int result = sqlite3_step(nodeExists);
    if (result == SQLITE_ROW)
        return kStatusOk;
    return result == SQLITE_DONE ? kStatusNodeNotFound : StatusOf(result);
}

int NodeStore::MissingFieldReason(const std::string &node, const std::string &tag)
{
    // The node is checked first, since a missing node also has no tags and would otherwise be
    // reported as a missing tag.
    if (const int status = FindNode(node))
        return status;
    sqlite3_stmt *tagId = Prepare(kTagId, "SELECT id FROM tags WHERE node = ?1 AND name = ?2 LIMIT 1");
    if (tagId == nullptr)
        return kStatusDatabaseError;
    CReset reset(tagId);
    BindText(tagId, 1, node);
    BindText(tagId, 2, tag);
    const int result = sqlite3_step(tagId);
    if (result == SQLITE_ROW)
        return kStatusFieldNotFound;
    return result == SQLITE_DONE ? kStatusTagNotFound : StatusOf(result);
}

// Changes a field that exists and creates none, unlike SetField of the administration.
int NodeStore::WriteField(const std::string &node, const std::string &tag,
                          const std::string &field, std::int32_t value)
{
    if (m_db == nullptr)
        return kStatusNoDatabase;
    if (const int failure = ConsumeFailure(Operation::Write))
        return failure;
    // MIN(id) picks the first listing of the tag, where its fields hang. For an unknown tag it
    // yields NULL, which equals nothing, so no row is changed.
    sqlite3_stmt *write = Prepare(kWriteField,
        "UPDATE fields SET value = ?4 WHERE name = ?3"
        " AND tag_id = (SELECT MIN(id) FROM tags WHERE node = ?1 AND name = ?2)");
    if (write == nullptr)
        return kStatusDatabaseError;
    {
        CReset reset(write);
        BindText(write, 1, node);
        BindText(write, 2, tag);
        BindText(write, 3, field);
        sqlite3_bind_int64(write, 4, value);
        const int result = sqlite3_step(write);
        if (result != SQLITE_DONE)
            return StatusOf(result);
        // SQLite counts matched rows even when the value stays the same, so writing the present
        // value again is a success. Zero means that the field, tag or node is missing, and
        // MissingFieldReason finds out which.
        if (sqlite3_changes(m_db) > 0)
            return kStatusOk;
    }
    return MissingFieldReason(node, tag);
}

// A caller starts with position 0 and passes back what it gets. With tags at 1 and 2 the calls
// give 1, then 2, then kStatusOk with delivered false, leaving position and name as they were.
int NodeStore::NextTag(const std::string &node, int blockType, int &position, std::string &name,
                       bool &delivered)
{
    delivered = false;
    if (m_db == nullptr)
        return kStatusNoDatabase;
    // Tested before ConsumeFailure, so a bad argument uses up no injected failure.
    if (position < 0)
        return kStatusInvalidArgument;
    if (const int failure = ConsumeFailure(Operation::List))
        return failure;
    // The position is a cursor into the (node, block_type, position) index,
    // so each step costs one index seek however long the list is.
    sqlite3_stmt *next = Prepare(kNextTag,
        "SELECT name, position FROM tags WHERE node = ?1 AND block_type = ?2 AND position > ?3"
        " ORDER BY position LIMIT 1");
    if (next == nullptr)
        return kStatusDatabaseError;
    {
        CReset reset(next);
        BindText(next, 1, node);
        sqlite3_bind_int(next, 2, blockType);
        sqlite3_bind_int(next, 3, position);
        const int result = sqlite3_step(next);
        if (result == SQLITE_ROW) {
            name = ColumnText(next, 0);
            position = sqlite3_column_int(next, 1);
            delivered = true;
            return kStatusOk;
        }
        if (result != SQLITE_DONE)
            return StatusOf(result);
    }
    // An empty list of a node that exists is no failure.
    return FindNode(node);
}

int NodeStore::TakeItem(const QueueRef &queue, QueueItem &item)
{
    if (m_db == nullptr)
        return kStatusNoDatabase;
    // The write lock is taken up front: two readers never see the same item
    // as the oldest, and the item leaves the queue only when COMMIT succeeds.
    int result = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        return StatusOf(result);
    // The status is worked out before the ROLLBACK runs, so the outcome of the rollback cannot
    // replace it.
    auto rollback = [&](int status) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    };

    if (const int failure = ConsumeFailure(Operation::Take)) {
        // An injected failure is used up even though the take fails.
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return rollback(failure);
        // Committing is what keeps the lowered count: ConsumeFailure ran inside this transaction,
        // and a ROLLBACK would restore it.
        return failure;
    }

    // A number of 0 marks a named queue. The two lookups need separate slots because Prepare keeps
    // the first SQL it is given for a slot.
    sqlite3_stmt *find = queue.number != 0
        ? Prepare(kQueueByNumber, "SELECT id FROM queues WHERE number = ?1")
        : Prepare(kQueueByName, "SELECT id FROM queues WHERE name = ?1");
    sqlite3_stmt *oldest = Prepare(kOldestItem,
        "SELECT seq, kind, coming, area_mask, area_count, node, tag, tag2, text, user1, user2,"
        " priority, state FROM items WHERE queue_id = ?1 ORDER BY seq LIMIT 1");
    sqlite3_stmt *areas = Prepare(kItemAreas,
        "SELECT name FROM item_areas WHERE item = ?1 ORDER BY slot");
    sqlite3_stmt *remove = Prepare(kDeleteItem, "DELETE FROM items WHERE seq = ?1");
    // All four statements are checked before the first one runs, so a failed prepare leaves item
    // untouched.
    if (find == nullptr || oldest == nullptr || areas == nullptr || remove == nullptr)
        return rollback(kStatusDatabaseError);

    std::int64_t queueId = 0;
    {
        CReset reset(find);
        if (queue.number != 0)
            sqlite3_bind_int(find, 1, queue.number);
        else
            BindText(find, 1, queue.name);
        result = sqlite3_step(find);
        if (result == SQLITE_DONE)
            return rollback(kStatusQueueNotFound);
        if (result != SQLITE_ROW)
            return rollback(StatusOf(result));
        queueId = sqlite3_column_int64(find, 0);
    }

    std::int64_t seq = 0;
    {
        CReset reset(oldest);
        sqlite3_bind_int64(oldest, 1, queueId);
        result = sqlite3_step(oldest);
        if (result == SQLITE_DONE)
            return rollback(kStatusQueueEmpty);
        if (result != SQLITE_ROW)
            return rollback(StatusOf(result));
        seq = sqlite3_column_int64(oldest, 0);
        // Starts from a fresh item so that area names of an earlier take do not remain. From here
        // on item is overwritten even if a later step fails, so its contents count only with
        // kStatusOk. An empty queue leaves it alone.
        item = QueueItem {};
        item.kind = sqlite3_column_int(oldest, 1);
        item.coming = sqlite3_column_int(oldest, 2) != 0;
        item.areaMask = static_cast<std::uint16_t>(sqlite3_column_int(oldest, 3));
        item.areaCount = sqlite3_column_int(oldest, 4);
        item.node = ColumnText(oldest, 5);
        item.tag = ColumnText(oldest, 6);
        item.tag2 = ColumnText(oldest, 7);
        item.text = ColumnText(oldest, 8);
        item.userText1 = ColumnText(oldest, 9);
        item.userText2 = ColumnText(oldest, 10);
        item.priority = sqlite3_column_int(oldest, 11);
        item.state = sqlite3_column_int(oldest, 12);
    }
    {
        // The names must be read before the DELETE, which removes them along with the item through
        // the cascade.
        CReset reset(areas);
        sqlite3_bind_int64(areas, 1, seq);
        while ((result = sqlite3_step(areas)) == SQLITE_ROW)
            item.areaNames.push_back(ColumnText(areas, 0));
        if (result != SQLITE_DONE)
            return rollback(StatusOf(result));
    }
    {
        CReset reset(remove);
        sqlite3_bind_int64(remove, 1, seq);
        result = sqlite3_step(remove);
        if (result != SQLITE_DONE)
            return rollback(StatusOf(result));
    }
    result = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    // A COMMIT that fails can leave the transaction open. Rolling back puts the item back in its
    // queue and frees the connection for the next BEGIN.
    if (result != SQLITE_OK)
        return rollback(StatusOf(result));
    return kStatusOk;
}

// A text set in the database wins over the built-in one, and a status with neither gives, say,
// "Unknown status 1234". Database trouble is passed over, so this also works with no store open.
std::string NodeStore::StatusText(int status)
{
    if (m_db != nullptr) {
        if (sqlite3_stmt *text = Prepare(kStatusText,
                                         "SELECT text FROM status_texts WHERE status = ?1")) {
            CReset reset(text);
            sqlite3_bind_int(text, 1, status);
            if (sqlite3_step(text) == SQLITE_ROW)
                return ColumnText(text, 0);
        }
    }
    std::string builtIn = BuiltInStatusText(status);
    return builtIn.empty() ? "Unknown status " + std::to_string(status) : builtIn;
}

// Answers 0 when the store is closed or the value cannot be read. Injected failures do not apply
// here.
std::uint32_t NodeStore::Version()
{
    if (m_db == nullptr)
        return 0;
    sqlite3_stmt *version = Prepare(kVersion, "SELECT value FROM node_info WHERE key = 'version'");
    if (version == nullptr)
        return 0;
    CReset reset(version);
    if (sqlite3_step(version) != SQLITE_ROW)
        return 0;
    return static_cast<std::uint32_t>(sqlite3_column_int64(version, 0));
}

// The application is the key, so announcing again replaces the window instead of adding a row, and
// withdrawing one that is not there changes nothing.
void NodeStore::SetAnnouncement(const std::string &application, std::uint64_t window,
                                bool present)
{
    if (m_db == nullptr)
        return;
    try {
        if (present) {
            Statement add(m_db, "INSERT OR REPLACE INTO announcements(application, window)"
                                " VALUES (?1, ?2)");
            add.Bind(1, application).Bind(2, static_cast<std::int64_t>(window)).Step();
        } else {
            Statement drop(m_db, "DELETE FROM announcements WHERE application = ?1");
            drop.Bind(1, application).Step();
        }
    } catch (const NodeError &) {
        // The announcement's result is never looked at.
    }
}

} // namespace fixsim
