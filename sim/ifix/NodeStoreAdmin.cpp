/*
 * Carries out the administration of the node: filling it with nodes, tags, queues and items,
 * setting values and injected failures, and listing what is there. Each method checks its
 * arguments, runs one-shot Statement objects on the open connection and reports trouble by
 * throwing NodeError. AddTag and Raise take several steps and wrap them in a transaction; the
 * others change data in a single statement. The rows written here are what the library operations
 * read, so both sides must agree that a tag's fields belong to its lowest id and that queue items
 * go by seq.
 */
#include "sim/ifix/NodeStatements.h"
#include "sim/ifix/NodeStore.h"

#include <limits>

namespace fixsim {
namespace {

// Largest list position, 32767, so that a position fits a signed 16-bit number.
constexpr int kMaxListPosition = std::numeric_limits<std::int16_t>::max();

} // namespace

void NodeStore::SetVersion(int major, int minor)
{
    // The range check keeps the halves apart: 7 and 5 give 7 * 65536 + 5 = 458757, while a minor
    // of 65536 would spill into the major number.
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
    // Adding a node that is already there is no error and leaves its tags alone.
    Statement add(m_db, "INSERT OR IGNORE INTO nodes(name) VALUES (?1)");
    add.Bind(1, node).Step();
}

void NodeStore::AddTag(const std::string &node, const std::string &tag, int blockType)
{
    if (tag.empty() || tag.size() > 31)
        throw NodeError("a tag name has 1 to 31 characters: " + tag);
    if (blockType < 1 || blockType > 255)
        throw NodeError("a block type lies between 1 and 255");
    // The write lock is held from the first check to the insert, so no other process can list the
    // same tag or claim the same position in between. BEGIN stands outside the try because there
    // is nothing to roll back if it fails.
    Exec("BEGIN IMMEDIATE");
    try {
        Statement nodeExists(m_db, "SELECT 1 FROM nodes WHERE name = ?1");
        if (!nodeExists.Bind(1, node).Step())
            throw NodeError("node " + node + " does not exist (create it with: fixsim create "
                            + node + ")");
        Statement exists(m_db, "SELECT 1 FROM tags WHERE node = ?1 AND name = ?2");
        // Has to be found out before the insert below, after which the tag would be known in any
        // case.
        const bool known = exists.Bind(1, node).Bind(2, tag).Step();
        Statement sameType(m_db, "SELECT 1 FROM tags WHERE node = ?1 AND name = ?2"
                                 " AND block_type = ?3");
        if (sameType.Bind(1, node).Bind(2, tag).Bind(3, std::int64_t {blockType}).Step())
            throw NodeError("tag " + tag + " is already listed under block type "
                            + std::to_string(blockType) + " on node " + node);
        // Positions count up from 1 separately for each block type of a node. If type 1 holds
        // three tags and type 2 none, the next tag gets 4 under the first and 1 under the second.
        // Starting at 1 lets NextTag begin with 0.
        Statement last(m_db, "SELECT COALESCE(MAX(position), 0) FROM tags"
                             " WHERE node = ?1 AND block_type = ?2");
        last.Bind(1, node).Bind(2, std::int64_t {blockType}).Step();
        const std::int64_t position = last.Int(0) + 1;
        if (position > kMaxListPosition)
            throw NodeError("node " + node + " holds the most tags a block type can list");
        Statement add(m_db, "INSERT INTO tags(node, name, block_type, position)"
                            " VALUES (?1, ?2, ?3, ?4)");
        add.Bind(1, node).Bind(2, tag).Bind(3, std::int64_t {blockType}).Bind(4, position).Step();
        // Only the first listing gets the B_NALM field; later listings share it through the lowest
        // id. last_insert_rowid() is the id of the tag just inserted, so no other insert may come
        // between the two.
        if (!known) {
            Statement field(m_db, "INSERT INTO fields(tag_id, name, value)"
                                  " VALUES (last_insert_rowid(), 'B_NALM', 0)");
            field.Step();
        }
        Exec("COMMIT");
    } catch (...) {
        // Called directly because Exec could throw and hide the original error. The statements of
        // the try block are already finalized at this point.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void NodeStore::AddQueue(const std::string &name)
{
    // Parse decides whether the name stands for a numbered queue, which cannot be added here.
    // Adding a named queue a second time changes nothing.
    const QueueRef queue = QueueRef::Parse(name);
    if (queue.number != 0 || name.empty())
        throw NodeError("the numbered queues 64 and 96 always exist; a named queue needs "
                        "another name");
    Statement add(m_db, "INSERT OR IGNORE INTO queues(name) VALUES (?1)");
    add.Bind(1, name).Step();
}

// Finds the row id of a queue by number, or by name when the number is 0, and throws if there is
// none. Raise calls it inside its transaction, so an unknown queue rolls everything back.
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

// Returns the id of the tag's first listing, the one that owns its fields. SetField, GetField and
// Fields depend on this choice matching the MIN(id) used by WriteField and Raise.
std::int64_t NodeStore::RequireTag(const std::string &node, const std::string &tag)
{
    Statement find(m_db, "SELECT id FROM tags WHERE node = ?1 AND name = ?2 ORDER BY id LIMIT 1");
    if (!find.Bind(1, node).Bind(2, tag).Step())
        throw NodeError("no tag " + tag + " on node " + node);
    return find.Int(0);
}

// Item, area names and B_NALM are committed together, so a reader never takes an item whose names
// are still being written. The item's node and tag need not exist: an alarm for an unknown tag is
// queued all the same, and the result is false.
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
        // This seq ties the area names to the item. Slots number them from 0, and readers sort by
        // slot to get the same order back.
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
            // A field that was already 1 counts as well, so true means that the field was found,
            // not that its value changed. An item that is not coming leaves it as it is.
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
    // Creates the field or overwrites its value. Names compare without regard to ASCII case, so
    // setting b_nalm updates the B_NALM row, which keeps its spelling.
    Statement set(m_db, "INSERT INTO fields(tag_id, name, value) VALUES (?1, ?2, ?3)"
                        " ON CONFLICT(tag_id, name) DO UPDATE SET value = excluded.value");
    set.Bind(1, tagId).Bind(2, field).Bind(3, value).Step();
}

// Returns the full stored 64-bit value and, being administration, uses up no injected failure.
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
    // Replaces an earlier text for the same status; StatusText looks here before it turns to the
    // built-in ones.
    Statement set(m_db, "INSERT OR REPLACE INTO status_texts(status, text) VALUES (?1, ?2)");
    set.Bind(1, std::int64_t {status}).Bind(2, text).Step();
}

void NodeStore::InjectFailure(const std::string &operation, int status, int count)
{
    // ConsumeFailure compares these names as text, so a misspelt one would be stored without ever
    // taking effect.
    if (operation != "any" && operation != "read" && operation != "write" && operation != "list"
        && operation != "take")
        throw NodeError("unknown operation " + operation + " (read, write, list, take or any)");
    // Zero is refused because ConsumeFailure returns the status as it is, and its callers take 0
    // to mean that no failure is due.
    if (status == 0 || status < std::numeric_limits<std::int16_t>::min()
        || status > std::numeric_limits<std::int16_t>::max())
        throw NodeError("a failure status is a non-zero 16-bit number");
    if (count < 1)
        throw NodeError("the count of failing operations must be at least 1");
    // Injections add up and the oldest matching one goes first. After ("read", 100, 2) and then
    // ("any", 200, 1), three reads fail with 100, 100 and 200, and the fourth goes through.
    Statement add(m_db, "INSERT INTO failures(operation, status, remaining) VALUES (?1, ?2, ?3)");
    add.Bind(1, operation).Bind(2, std::int64_t {status}).Bind(3, std::int64_t {count}).Step();
}

// Also removes rows that have counted down to 0, which ConsumeFailure leaves in the table.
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
    // Checked separately so that an unknown node throws, while a node without tags gives an empty
    // list.
    Statement nodeExists(m_db, "SELECT 1 FROM nodes WHERE name = ?1");
    if (!nodeExists.Bind(1, node).Step())
        throw NodeError("node " + node + " does not exist");
    std::vector<TagRow> tags;
    // Gives one row per listing. The B_NALM value comes from the first listing, so a tag under two
    // block types shows the same value twice; 0 stands in where the field is missing.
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
    // The term q.number IS NULL is 0 for numbered queues and 1 for named ones, so 64 and 96 come
    // first and the names follow in text order.
    Statement list(m_db,
        "SELECT q.number, q.name, (SELECT COUNT(*) FROM items i WHERE i.queue_id = q.id)"
        " FROM queues q ORDER BY q.number IS NULL, q.number, q.name");
    while (list.Step()) {
        QueueRef queue;
        // A NULL number reads as 0 and a NULL name as an empty string, which is the form QueueRef
        // uses to tell the two kinds apart.
        queue.number = static_cast<int>(list.Int(0));
        queue.name = list.Text(1);
        queues.push_back({queue.Display(), static_cast<int>(list.Int(2))});
    }
    return queues;
}

// Shows the items oldest first without taking them. Columns and their order match those in
// TakeItem, so a change to one query has to be made in both.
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
        // The outer SELECT is still open here, so in WAL mode both read the same snapshot. An item
        // taken by another process meanwhile still appears with its area names.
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
    // Leaves out used-up failures and lists the rest in the order in which ConsumeFailure picks
    // them.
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
