#include "sim/ifix/NodeStore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <limits>

namespace fixsim {
namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
constexpr int kMaxListPosition = std::numeric_limits<std::int16_t>::max();
constexpr std::uint32_t kDefaultVersion = (7u << 16) | 0u;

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
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    CReset(const CReset &) = delete;
    CReset &operator=(const CReset &) = delete;

private:
    sqlite3_stmt *m_statement;
};

void BindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt *statement, int column)
{
    const auto *text = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(text),
                                                         static_cast<std::size_t>(size));
}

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

// One-shot statement for the administrative operations.
class NodeStore::Statement
{
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw NodeError(std::string("node database: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &Bind(int index, const std::string &text)
    {
        BindText(m_statement, index, text);
        return *this;
    }
    Statement &Bind(int index, std::int64_t value)
    {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    // True while a row is there.
    bool Step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        throw NodeError(std::string("node database: ") + sqlite3_errmsg(m_db));
    }
    std::int64_t Int(int column) { return sqlite3_column_int64(m_statement, column); }
    std::string Text(int column) { return ColumnText(m_statement, column); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

std::string BuiltInStatusText(int status)
{
    switch (status) {
    case kStatusOk: return "Success";
    case kStatusNodeNotFound: return "Node not found";
    case kStatusTagNotFound: return "Tag not found in the process database";
    case kStatusFieldNotFound: return "Field not found";
    case kStatusQueueNotFound: return "Alarm user queue not found";
    case kStatusInvalidArgument: return "Invalid argument";
    case kStatusNoDatabase: return "Node database not available";
    case kStatusDatabaseError: return "Node database error";
    case kStatusDatabaseBusy: return "Node database busy";
    case kStatusQueueEmpty: return "Alarm user queue is empty";
    default: return std::string();
    }
}

const char *OperationName(Operation operation)
{
    switch (operation) {
    case Operation::Read: return "read";
    case Operation::Write: return "write";
    case Operation::List: return "list";
    case Operation::Take: return "take";
    }
    return "any";
}

QueueRef QueueRef::Parse(const std::string &text)
{
    QueueRef queue;
    if (text == "64" || text == "Q1")
        queue.number = 64;
    else if (text == "96" || text == "Q2")
        queue.number = 96;
    else
        queue.name = text;
    return queue;
}

std::string QueueRef::Display() const
{
    return number != 0 ? std::to_string(number) : name;
}

NodeStore::~NodeStore() { Close(); }

std::string NodeStore::PathFromEnvironment()
{
    const char *path = std::getenv(kDatabaseEnvironment);
    return path != nullptr ? std::string(path) : std::string();
}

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
    Exec("PRAGMA foreign_keys = ON");
    Exec("PRAGMA synchronous = NORMAL");
    m_statements.assign(kSlotCount, nullptr);
}

void NodeStore::Exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw NodeError("node database: " + text);
    }
}

int NodeStore::OpenExisting(const std::string &path)
{
    Close();
    if (path.empty())
        return kStatusNoDatabase;
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        Close();
        return kStatusNoDatabase;
    }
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

void NodeStore::OpenForAdmin(const std::string &path)
{
    if (path.empty())
        throw NodeError(std::string("no node database: set ") + kDatabaseEnvironment
                        + " or pass --db PATH");
    const int status = OpenExisting(path);
    if (status != kStatusOk)
        throw NodeError("no node database at " + path + " (create one with: fixsim create NODE)");
}

void NodeStore::OpenOrCreate(const std::string &path)
{
    Close();
    if (path.empty())
        throw NodeError(std::string("no node database: set ") + kDatabaseEnvironment
                        + " or pass --db PATH");
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const std::string message = m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory";
        Close();
        throw NodeError("cannot open " + path + ": " + message);
    }
    try {
        Configure();
        Exec("PRAGMA journal_mode = WAL");
        Exec("BEGIN IMMEDIATE");
        Statement exists(m_db, "SELECT 1 FROM sqlite_schema WHERE name = 'node_info'");
        if (!exists.Step())
            CreateSchema();
        Exec("COMMIT");
        Statement schema(m_db, "SELECT value FROM node_info WHERE key = 'schema'");
        if (!schema.Step() || schema.Int(0) != kSchemaVersion)
            throw NodeError(path + " is not a node database of this kind");
    } catch (const NodeError &) {
        if (m_db != nullptr && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        Close();
        throw;
    }
    m_path = path;
}

void NodeStore::CreateSchema()
{
    Exec(kSchema);
    Statement info(m_db, "INSERT INTO node_info(key, value) VALUES ('schema', ?1), ('version', ?2)");
    info.Bind(1, std::int64_t {kSchemaVersion}).Bind(2, std::int64_t {kDefaultVersion}).Step();
    Exec("INSERT INTO queues(number) VALUES (64), (96)");
    Exec("INSERT INTO queues(name) VALUES ('AlarmUserQueue1'), ('AlarmUserQueue2')");
}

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
    if (result == SQLITE_DONE)
        return kStatusOk;
    if (result != SQLITE_ROW)
        return StatusOf(result);
    const int status = sqlite3_column_int(consume, 0);
    while (result == SQLITE_ROW)
        result = sqlite3_step(consume);
    return status;
}

int NodeStore::ReadField(const std::string &node, const std::string &tag,
                         const std::string &field, std::int32_t &value)
{
    if (m_db == nullptr)
        return kStatusNoDatabase;
    if (const int failure = ConsumeFailure(Operation::Read))
        return failure;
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

int NodeStore::MissingFieldReason(const std::string &node, const std::string &tag)
{
    sqlite3_stmt *nodeExists = Prepare(kNodeExists, "SELECT 1 FROM nodes WHERE name = ?1");
    sqlite3_stmt *tagId = Prepare(kTagId, "SELECT id FROM tags WHERE node = ?1 AND name = ?2 LIMIT 1");
    if (nodeExists == nullptr || tagId == nullptr)
        return kStatusDatabaseError;
    {
        CReset resetNode(nodeExists);
        BindText(nodeExists, 1, node);
        if (sqlite3_step(nodeExists) != SQLITE_ROW)
            return kStatusNodeNotFound;
    }
    CReset resetTag(tagId);
    BindText(tagId, 1, node);
    BindText(tagId, 2, tag);
    if (sqlite3_step(tagId) != SQLITE_ROW)
        return kStatusTagNotFound;
    return kStatusFieldNotFound;
}

int NodeStore::WriteField(const std::string &node, const std::string &tag,
                          const std::string &field, std::int32_t value)
{
    if (m_db == nullptr)
        return kStatusNoDatabase;
    if (const int failure = ConsumeFailure(Operation::Write))
        return failure;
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
        if (sqlite3_changes(m_db) > 0)
            return kStatusOk;
    }
    return MissingFieldReason(node, tag);
}

int NodeStore::NextTag(const std::string &node, int blockType, int &position, std::string &name,
                       bool &delivered)
{
    delivered = false;
    if (m_db == nullptr)
        return kStatusNoDatabase;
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

int NodeStore::TakeItem(const QueueRef &queue, QueueItem &item)
{
    if (m_db == nullptr)
        return kStatusNoDatabase;
    // The write lock is taken up front: two readers never see the same item
    // as the oldest, and the item leaves the queue only when COMMIT succeeds.
    int result = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        return StatusOf(result);
    auto rollback = [&](int status) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    };

    if (const int failure = ConsumeFailure(Operation::Take)) {
        // An injected failure is used up even though the take fails.
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return rollback(failure);
        return failure;
    }

    sqlite3_stmt *find = queue.number != 0
        ? Prepare(kQueueByNumber, "SELECT id FROM queues WHERE number = ?1")
        : Prepare(kQueueByName, "SELECT id FROM queues WHERE name = ?1");
    sqlite3_stmt *oldest = Prepare(kOldestItem,
        "SELECT seq, kind, coming, area_mask, area_count, node, tag, tag2, text, user1, user2,"
        " priority, state FROM items WHERE queue_id = ?1 ORDER BY seq LIMIT 1");
    sqlite3_stmt *areas = Prepare(kItemAreas,
        "SELECT name FROM item_areas WHERE item = ?1 ORDER BY slot");
    sqlite3_stmt *remove = Prepare(kDeleteItem, "DELETE FROM items WHERE seq = ?1");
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
    if (result != SQLITE_OK)
        return rollback(StatusOf(result));
    return kStatusOk;
}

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

// ---- administration ----------------------------------------------------

void NodeStore::SetVersion(int major, int minor)
{
    if (major < 0 || major > 0xFFFF || minor < 0 || minor > 0xFFFF)
        throw NodeError("version numbers must lie between 0 and 65535");
    Statement set(m_db, "UPDATE node_info SET value = ?1 WHERE key = 'version'");
    set.Bind(1, static_cast<std::int64_t>((static_cast<std::uint32_t>(major) << 16)
                                          | static_cast<std::uint32_t>(minor)))
        .Step();
}

void NodeStore::AddNode(const std::string &node)
{
    if (node.empty())
        throw NodeError("a node needs a name");
    Statement add(m_db, "INSERT OR IGNORE INTO nodes(name) VALUES (?1)");
    add.Bind(1, node).Step();
}

void NodeStore::AddTag(const std::string &node, const std::string &tag, int blockType)
{
    if (tag.empty() || tag.size() > 31)
        throw NodeError("a tag name has 1 to 31 characters: " + tag);
    if (blockType < 1 || blockType > 255)
        throw NodeError("a block type lies between 1 and 255");
    Exec("BEGIN IMMEDIATE");
    try {
        Statement nodeExists(m_db, "SELECT 1 FROM nodes WHERE name = ?1");
        if (!nodeExists.Bind(1, node).Step())
            throw NodeError("node " + node + " does not exist (create it with: fixsim create "
                            + node + ")");
        Statement exists(m_db, "SELECT 1 FROM tags WHERE node = ?1 AND name = ?2");
        const bool known = exists.Bind(1, node).Bind(2, tag).Step();
        Statement sameType(m_db, "SELECT 1 FROM tags WHERE node = ?1 AND name = ?2"
                                 " AND block_type = ?3");
        if (sameType.Bind(1, node).Bind(2, tag).Bind(3, std::int64_t {blockType}).Step())
            throw NodeError("tag " + tag + " is already listed under block type "
                            + std::to_string(blockType) + " on node " + node);
        Statement last(m_db, "SELECT COALESCE(MAX(position), 0) FROM tags"
                             " WHERE node = ?1 AND block_type = ?2");
        last.Bind(1, node).Bind(2, std::int64_t {blockType}).Step();
        const std::int64_t position = last.Int(0) + 1;
        if (position > kMaxListPosition)
            throw NodeError("node " + node + " holds the most tags a block type can list");
        Statement add(m_db, "INSERT INTO tags(node, name, block_type, position)"
                            " VALUES (?1, ?2, ?3, ?4)");
        add.Bind(1, node).Bind(2, tag).Bind(3, std::int64_t {blockType}).Bind(4, position).Step();
        if (!known) {
            Statement field(m_db, "INSERT INTO fields(tag_id, name, value)"
                                  " VALUES (last_insert_rowid(), 'B_NALM', 0)");
            field.Step();
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void NodeStore::AddQueue(const std::string &name)
{
    const QueueRef queue = QueueRef::Parse(name);
    if (queue.number != 0 || name.empty())
        throw NodeError("the numbered queues 64 and 96 always exist; a named queue needs "
                        "another name");
    Statement add(m_db, "INSERT OR IGNORE INTO queues(name) VALUES (?1)");
    add.Bind(1, name).Step();
}

std::int64_t NodeStore::QueueId(const QueueRef &queue)
{
    Statement find(m_db, queue.number != 0 ? "SELECT id FROM queues WHERE number = ?1"
                                           : "SELECT id FROM queues WHERE name = ?1");
    if (queue.number != 0)
        find.Bind(1, std::int64_t {queue.number});
    else
        find.Bind(1, queue.name);
    if (!find.Step())
        throw NodeError("no queue " + queue.Display() + " (add it with: fixsim queue NAME)");
    return find.Int(0);
}

std::int64_t NodeStore::RequireTag(const std::string &node, const std::string &tag)
{
    Statement find(m_db, "SELECT id FROM tags WHERE node = ?1 AND name = ?2 ORDER BY id LIMIT 1");
    if (!find.Bind(1, node).Bind(2, tag).Step())
        throw NodeError("no tag " + tag + " on node " + node);
    return find.Int(0);
}

bool NodeStore::Raise(const QueueRef &queue, const QueueItem &item)
{
    if (item.areaNames.size() > 15)
        throw NodeError("an item names at most 15 alarm areas");
    Exec("BEGIN IMMEDIATE");
    bool nalmSet = false;
    try {
        const std::int64_t queueId = QueueId(queue);
        Statement add(m_db,
            "INSERT INTO items(queue_id, kind, coming, area_mask, area_count, node, tag, tag2,"
            " text, user1, user2, priority, state)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        add.Bind(1, queueId).Bind(2, std::int64_t {item.kind})
            .Bind(3, std::int64_t {item.coming ? 1 : 0}).Bind(4, std::int64_t {item.areaMask})
            .Bind(5, std::int64_t {item.areaCount}).Bind(6, item.node).Bind(7, item.tag)
            .Bind(8, item.tag2).Bind(9, item.text).Bind(10, item.userText1)
            .Bind(11, item.userText2).Bind(12, std::int64_t {item.priority})
            .Bind(13, std::int64_t {item.state}).Step();
        const std::int64_t seq = sqlite3_last_insert_rowid(m_db);
        for (std::size_t slot = 0; slot < item.areaNames.size(); ++slot) {
            Statement area(m_db, "INSERT INTO item_areas(item, slot, name) VALUES (?1, ?2, ?3)");
            area.Bind(1, seq).Bind(2, static_cast<std::int64_t>(slot))
                .Bind(3, item.areaNames[slot]).Step();
        }
        if (item.coming) {
            Statement nalm(m_db, "UPDATE fields SET value = 1 WHERE name = 'B_NALM' AND tag_id ="
                                 " (SELECT MIN(id) FROM tags WHERE node = ?1 AND name = ?2)");
            nalm.Bind(1, item.node).Bind(2, item.tag).Step();
            nalmSet = sqlite3_changes(m_db) > 0;
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return nalmSet;
}

void NodeStore::SetField(const std::string &node, const std::string &tag, const std::string &field,
                         std::int64_t value)
{
    if (field.empty())
        throw NodeError("a field needs a name");
    const std::int64_t tagId = RequireTag(node, tag);
    Statement set(m_db, "INSERT INTO fields(tag_id, name, value) VALUES (?1, ?2, ?3)"
                        " ON CONFLICT(tag_id, name) DO UPDATE SET value = excluded.value");
    set.Bind(1, tagId).Bind(2, field).Bind(3, value).Step();
}

std::int64_t NodeStore::GetField(const std::string &node, const std::string &tag,
                                 const std::string &field)
{
    const std::int64_t tagId = RequireTag(node, tag);
    Statement get(m_db, "SELECT value FROM fields WHERE tag_id = ?1 AND name = ?2");
    if (!get.Bind(1, tagId).Bind(2, field).Step())
        throw NodeError("tag " + tag + " on node " + node + " has no field " + field);
    return get.Int(0);
}

void NodeStore::SetStatusText(int status, const std::string &text)
{
    Statement set(m_db, "INSERT OR REPLACE INTO status_texts(status, text) VALUES (?1, ?2)");
    set.Bind(1, std::int64_t {status}).Bind(2, text).Step();
}

void NodeStore::InjectFailure(const std::string &operation, int status, int count)
{
    if (operation != "any" && operation != "read" && operation != "write" && operation != "list"
        && operation != "take")
        throw NodeError("unknown operation " + operation + " (read, write, list, take or any)");
    if (status == 0 || status < std::numeric_limits<std::int16_t>::min()
        || status > std::numeric_limits<std::int16_t>::max())
        throw NodeError("a failure status is a non-zero 16-bit number");
    if (count < 1)
        throw NodeError("the count of failing operations must be at least 1");
    Statement add(m_db, "INSERT INTO failures(operation, status, remaining) VALUES (?1, ?2, ?3)");
    add.Bind(1, operation).Bind(2, std::int64_t {status}).Bind(3, std::int64_t {count}).Step();
}

void NodeStore::ClearFailures() { Exec("DELETE FROM failures"); }

std::vector<std::string> NodeStore::Nodes()
{
    std::vector<std::string> nodes;
    Statement list(m_db, "SELECT name FROM nodes ORDER BY name");
    while (list.Step())
        nodes.push_back(list.Text(0));
    return nodes;
}

std::vector<TagRow> NodeStore::Tags(const std::string &node)
{
    Statement nodeExists(m_db, "SELECT 1 FROM nodes WHERE name = ?1");
    if (!nodeExists.Bind(1, node).Step())
        throw NodeError("node " + node + " does not exist");
    std::vector<TagRow> tags;
    Statement list(m_db,
        "SELECT t.name, t.block_type, t.position, COALESCE((SELECT f.value FROM fields f"
        " WHERE f.name = 'B_NALM' AND f.tag_id = (SELECT MIN(id) FROM tags s"
        " WHERE s.node = t.node AND s.name = t.name)), 0)"
        " FROM tags t WHERE t.node = ?1 ORDER BY t.block_type, t.position");
    list.Bind(1, node);
    while (list.Step())
        tags.push_back({list.Text(0), static_cast<int>(list.Int(1)),
                        static_cast<int>(list.Int(2)), list.Int(3)});
    return tags;
}

std::vector<FieldRow> NodeStore::Fields(const std::string &node, const std::string &tag)
{
    const std::int64_t tagId = RequireTag(node, tag);
    std::vector<FieldRow> fields;
    Statement list(m_db, "SELECT name, value FROM fields WHERE tag_id = ?1 ORDER BY name");
    list.Bind(1, tagId);
    while (list.Step())
        fields.push_back({list.Text(0), list.Int(1)});
    return fields;
}

std::vector<QueueRow> NodeStore::Queues()
{
    std::vector<QueueRow> queues;
    Statement list(m_db,
        "SELECT q.number, q.name, (SELECT COUNT(*) FROM items i WHERE i.queue_id = q.id)"
        " FROM queues q ORDER BY q.number IS NULL, q.number, q.name");
    while (list.Step()) {
        QueueRef queue;
        queue.number = static_cast<int>(list.Int(0));
        queue.name = list.Text(1);
        queues.push_back({queue.Display(), static_cast<int>(list.Int(2))});
    }
    return queues;
}

std::vector<QueueItem> NodeStore::Items(const QueueRef &queue)
{
    const std::int64_t queueId = QueueId(queue);
    std::vector<QueueItem> items;
    Statement list(m_db,
        "SELECT seq, kind, coming, area_mask, area_count, node, tag, tag2, text, user1, user2,"
        " priority, state FROM items WHERE queue_id = ?1 ORDER BY seq");
    list.Bind(1, queueId);
    while (list.Step()) {
        QueueItem item;
        item.kind = static_cast<int>(list.Int(1));
        item.coming = list.Int(2) != 0;
        item.areaMask = static_cast<std::uint16_t>(list.Int(3));
        item.areaCount = static_cast<int>(list.Int(4));
        item.node = list.Text(5);
        item.tag = list.Text(6);
        item.tag2 = list.Text(7);
        item.text = list.Text(8);
        item.userText1 = list.Text(9);
        item.userText2 = list.Text(10);
        item.priority = static_cast<int>(list.Int(11));
        item.state = static_cast<int>(list.Int(12));
        Statement areas(m_db, "SELECT name FROM item_areas WHERE item = ?1 ORDER BY slot");
        areas.Bind(1, list.Int(0));
        while (areas.Step())
            item.areaNames.push_back(areas.Text(0));
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<FaultRow> NodeStore::Failures()
{
    std::vector<FaultRow> failures;
    Statement list(m_db, "SELECT operation, status, remaining FROM failures"
                         " WHERE remaining > 0 ORDER BY id");
    while (list.Step())
        failures.push_back({list.Text(0), static_cast<int>(list.Int(1)),
                            static_cast<int>(list.Int(2))});
    return failures;
}

std::vector<std::string> NodeStore::Announcements()
{
    std::vector<std::string> names;
    Statement list(m_db, "SELECT application, window FROM announcements ORDER BY application");
    while (list.Step())
        names.push_back(list.Text(0) + " (window " + std::to_string(list.Int(1)) + ")");
    return names;
}

} // namespace fixsim
