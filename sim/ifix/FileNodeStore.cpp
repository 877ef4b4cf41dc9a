// The node store as one file: every operation takes the whole-file lock,
// reads the node, changes it in memory and writes it back by an atomic
// replace (a new file beside it, flushed, renamed over the old one). So two
// readers never take the same item, and a process that dies mid-write leaves
// the last committed node whole; its half-written new file is never read.
#include "sim/ifix/CallLog.h"
#include "sim/ifix/NodeModel.h"
#include "sim/ifix/NodeStore.h"
#include "platform/FileContents.h"
#include "platform/FileFind.h"
#include "platform/FileLock.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>

namespace fixsim {
namespace {

// As long as a reader waits for a busy database on Linux.
constexpr std::chrono::milliseconds kLockWait(5000);
// List positions travel through EdaListTags as 16-bit numbers, so AddTag hands out none above
// this.
constexpr int kMaxListPosition = std::numeric_limits<std::int16_t>::max();

// Missing and Broken are kept apart so that OpenOrCreate makes a new node only where no file
// exists and never overwrites one it cannot read.
enum class Load { Ok, Missing, Broken };

// The node's own lock on ".NAME.lock": every process of the simulated node
// takes it, whoever may open the file. (The program's lock around a profile
// write is not for this: it refuses a lock file that readers could open.)
class NodeLock
{
public:
    // Does not throw: on a failed open or a timeout the object exists without the lock, so callers
    // must check IsHeld before they touch the node file.
    NodeLock(const std::string &path, std::chrono::milliseconds wait)
    {
        // The sharing flags let every process open the lock file at once; exclusion comes from the
        // byte lock below, not from the open. OPEN_ALWAYS creates the file on first use.
        m_file = CreateFileA(platform::FileLock::LockPathFor(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            return;
        // A steady clock keeps the wait right when the system time is changed.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // The zeroed structure gives offset 0, so all processes compete for the same single
            // byte. It is built anew for each attempt.
            OVERLAPPED firstByte{};
            if (LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte)) {
                m_bHeld = true;
                return;
            }
            // Only a lock violation means that someone else holds the byte and waiting may help;
            // another error ends the attempt at once. The deadline is tested after a try, so even
            // a wait of zero tries once.
            if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline)
                return;
            Sleep(2);
        }
    }
    ~NodeLock()
    {
        // Closing the handle releases the lock.
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
    }
    // A copy would close the same handle a second time and end the lock early.
    NodeLock(const NodeLock &) = delete;
    NodeLock &operator=(const NodeLock &) = delete;
    bool IsHeld() const { return m_bHeld; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    bool m_bHeld = false;
};

// Writes happen only under the lock, so a new file of an atomic replace
// (".NAME.tmp...") that is there while we hold it was left by a writer that
// died mid-write. Removed before the next write, so they do not pile up.
void RemoveLeftNewFiles(const std::string &path)
{
    // Splits the path so that the search stays in the node's own directory: "data/node.db" gives
    // "data/" and "node.db", and the pattern becomes "data/.node.db.tmp*". A bare file name gives
    // an empty directory and a relative pattern.
    const std::size_t separator = path.find_last_of("/\\");
    const std::string directory = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // Each removal lets the next search find another file. At most 16 go per write, which bounds
    // the time spent under the lock; more are left for later writes. A directory or a file that
    // cannot be removed ends the loop, since the search could find it again.
    for (int removed = 0; removed < 16; ++removed) {
        const auto left = platform::FindFirstMatch(directory + "." + name + ".tmp*");
        if (!left || left->isDirectory || std::remove((directory + left->name).c_str()) != 0)
            return;
    }
}

// The caller must hold the NodeLock; without it the cleanup could delete the new file of a writer
// that is still at work.
bool WriteNode(const std::string &path, const NodeModel &model)
{
    RemoveLeftNewFiles(path);
    return platform::ReplaceFileContents(path, model.Serialize());
}

// Needs the lock as well. A file that is read but does not parse counts as Broken, just like one
// that cannot be read.
Load LoadNode(const std::string &path, NodeModel &model)
{
    std::string bytes;
    switch (platform::ReadFileContents(path, bytes)) {
    case platform::ReadStatus::Missing: return Load::Missing;
    case platform::ReadStatus::Failed: return Load::Broken;
    case platform::ReadStatus::Ok: break;
    }
    return NodeModel::Parse(bytes, model) ? Load::Ok : Load::Broken;
}

std::string NoDatabaseText()
{
    return std::string("no node database: set ") + kDatabaseEnvironment + " or pass --db PATH";
}

// Throws instead of returning null. The reference points into the model, so it is good only inside
// the work function that received the model.
NodeModel::Queue &RequireQueue(NodeModel &model, const QueueRef &queue)
{
    NodeModel::Queue *found = model.FindQueue(queue);
    if (found == nullptr)
        throw NodeError("no queue " + queue.Display() + " (add it with: fixsim queue NAME)");
    return *found;
}

// Gives the first listing of the tag because that is where its fields are kept; AddTag leaves
// further listings of the same tag without fields.
NodeModel::Tag &RequireTag(NodeModel &model, const std::string &node, const std::string &tag)
{
    NodeModel::Tag *found = model.FirstListing(node, tag);
    if (found == nullptr)
        throw NodeError("no tag " + tag + " on node " + node);
    return *found;
}

// The characters are taken as unsigned because tolower is undefined for negative values, which
// bytes above 127 would be where char is signed.
bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](unsigned char x, unsigned char y) {
                                            return std::tolower(x) < std::tolower(y);
                                        });
}

} // namespace

NodeStore::~NodeStore() { Close(); }

std::string NodeStore::PathFromEnvironment() { return EnvironmentValue(kDatabaseEnvironment); }

// The path is all that an open store keeps. No file handle or lock survives between operations, so
// forgetting the path is enough.
void NodeStore::Close() { m_path.clear(); }

// Opening only proves that the node can be locked and read; the loaded model is thrown away and
// each later operation reads the file again. Missing and unreadable files give the same status.
int NodeStore::OpenExisting(const std::string &path)
{
    Close();
    if (path.empty())
        return kStatusNoDatabase;
    NodeLock lock(path, kLockWait);
    if (!lock.IsHeld())
        return kStatusDatabaseBusy;
    NodeModel model;
    if (LoadNode(path, model) != Load::Ok)
        return kStatusNoDatabase;
    // Set last, so a failed open leaves the store closed and later operations report that there is
    // no database.
    m_path = path;
    return kStatusOk;
}

// Turns the statuses of OpenExisting into messages for a person; the busy case is told apart
// because trying again may help there.
void NodeStore::OpenForAdmin(const std::string &path)
{
    if (path.empty())
        throw NodeError(NoDatabaseText());
    const int status = OpenExisting(path);
    if (status == kStatusDatabaseBusy)
        throw NodeError("the node database " + path + " stays locked by another process");
    if (status != kStatusOk)
        throw NodeError("no node database at " + path + " (create one with: fixsim create NODE)");
}

void NodeStore::OpenOrCreate(const std::string &path)
{
    Close();
    if (path.empty())
        throw NodeError(NoDatabaseText());
    // The lock covers both the look for the file and its creation. Otherwise two processes could
    // both find it missing, and the later one would replace a node the first had already filled.
    NodeLock lock(path, kLockWait);
    if (!lock.IsHeld())
        throw NodeError("the node database " + path + " stays locked by another process");
    NodeModel model;
    switch (LoadNode(path, model)) {
    case Load::Ok: break;
    case Load::Broken: throw NodeError(path + " is not a node database of this kind");
    case Load::Missing:
        if (!platform::ReplaceFileContents(path, NodeModel::Fresh().Serialize()))
            throw NodeError("cannot open " + path + ": the file cannot be written");
        break;
    }
    m_path = path;
}

// The frame of the library operations: lock, load, work, write, with problems returned as
// statuses. The work runs with the lock held, so it must not start another store operation, which
// would wait for that same lock. It sets its second argument to true when the model has to be
// saved.
int NodeStore::Transact(const std::function<int(NodeModel &, bool &)> &work)
{
    if (m_path.empty())
        return kStatusNoDatabase;
    NodeLock lock(m_path, kLockWait);
    if (!lock.IsHeld())
        return kStatusDatabaseBusy;
    NodeModel model;
    switch (LoadNode(m_path, model)) {
    case Load::Ok: break;
    case Load::Missing: return kStatusNoDatabase;
    case Load::Broken: return kStatusDatabaseError;
    }
    // Stays false for plain reads, which then leave the file alone.
    bool changed = false;
    const int status = work(model, changed);
    // Nothing the operation hands out counts until the node is written.
    if (changed && !WriteNode(m_path, model))
        return kStatusDatabaseError;
    return status;
}

// The same frame for administration, with problems thrown instead of returned. An exception from
// the work skips the write, so changes made to the model before it are dropped and the file keeps
// its old content.
void NodeStore::Administer(const std::function<void(NodeModel &, bool &)> &work)
{
    if (m_path.empty())
        throw NodeError(NoDatabaseText());
    NodeLock lock(m_path, kLockWait);
    if (!lock.IsHeld())
        throw NodeError("the node database " + m_path + " stays locked by another process");
    NodeModel model;
    if (LoadNode(m_path, model) != Load::Ok)
        throw NodeError("node database: " + m_path + " cannot be read");
    bool changed = false;
    work(model, changed);
    if (changed && !WriteNode(m_path, model))
        throw NodeError("node database: " + m_path + " cannot be written");
}

// ---- library operations ------------------------------------------------

int NodeStore::ReadField(const std::string &node, const std::string &tag, const std::string &field,
                         std::int32_t &value)
{
    return Transact([&](NodeModel &model, bool &changed) {
        // Injected failures come before any lookup, so even a read of an unknown tag uses one up.
        // The model must then be saved, or the same failure would be met again on the next call.
        if (const int failure = model.ConsumeFailure(Operation::Read)) {
            changed = true;
            return failure;
        }
        if (NodeModel::Tag *listing = model.FirstListing(node, tag))
            if (const NodeModel::Field *found = NodeModel::FindField(*listing, field)) {
                // Set only on success; on a failure the caller's variable keeps its old value. The
                // model holds 64 bits and the library interface 32, hence the cast.
                value = static_cast<std::int32_t>(found->value);
                return static_cast<int>(kStatusOk);
            }
        return model.MissingFieldReason(node, tag);
    });
}

// Changes existing fields only. An unknown field is reported as missing, unlike SetField, which
// adds it.
int NodeStore::WriteField(const std::string &node, const std::string &tag, const std::string &field,
                          std::int32_t value)
{
    return Transact([&](NodeModel &model, bool &changed) {
        if (const int failure = model.ConsumeFailure(Operation::Write)) {
            changed = true;
            return failure;
        }
        if (NodeModel::Tag *listing = model.FirstListing(node, tag))
            if (NodeModel::Field *found = NodeModel::FindField(*listing, field)) {
                found->value = value;
                changed = true;
                return static_cast<int>(kStatusOk);
            }
        return model.MissingFieldReason(node, tag);
    });
}

// One step through the tags of a node and block type. Position is the place of the last tag
// delivered, 0 to start, because AddTag numbers from 1. Finding nothing more is told by delivered
// staying false, not by the status.
int NodeStore::NextTag(const std::string &node, int blockType, int &position, std::string &name,
                       bool &delivered)
{
    delivered = false;
    // Tested here although Transact tests it too, so that a closed store is reported ahead of a
    // bad position.
    if (m_path.empty())
        return kStatusNoDatabase;
    if (position < 0)
        return kStatusInvalidArgument;
    return Transact([&](NodeModel &model, bool &changed) {
        if (const int failure = model.ConsumeFailure(Operation::List)) {
            changed = true;
            return failure;
        }
        // Finds the smallest position above the given one, without relying on the order of the
        // tags. With positions 3, 1 and 2 and a start of 1, the scan first picks 3, passes over 1
        // and then settles on 2.
        const NodeModel::Tag *next = nullptr;
        for (const NodeModel::Tag &listing : model.tags)
            if (listing.node == node && listing.blockType == blockType && listing.position > position
                && (next == nullptr || listing.position < next->position))
                next = &listing;
        if (next != nullptr) {
            name = next->name;
            position = next->position;
            delivered = true;
            return static_cast<int>(kStatusOk);
        }
        // An empty list of a node that exists is no failure.
        return model.HasNode(node) ? static_cast<int>(kStatusOk) : static_cast<int>(kStatusNodeNotFound);
    });
}

// Removes the front item, which is the oldest because Raise appends at the back. An empty queue
// and an unknown queue have different statuses.
int NodeStore::TakeItem(const QueueRef &queue, QueueItem &item)
{
    return Transact([&](NodeModel &model, bool &changed) {
        if (const int failure = model.ConsumeFailure(Operation::Take)) {
            // An injected failure is used up even though the take fails.
            changed = true;
            return failure;
        }
        NodeModel::Queue *found = model.FindQueue(queue);
        if (found == nullptr)
            return static_cast<int>(kStatusQueueNotFound);
        if (found->items.empty())
            return static_cast<int>(kStatusQueueEmpty);
        // The item is handed out before the node is written. If that write fails, Transact returns
        // an error and the item is still in the file, so a caller must use it only when the status
        // is OK.
        item = std::move(found->items.front());
        found->items.erase(found->items.begin());
        changed = true;
        return static_cast<int>(kStatusOk);
    });
}

// A text set on the node goes before the built-in one, and a number serves when neither exists.
// The result of Transact is ignored on purpose of the fallback: without a readable node the text
// stays empty and the built-in one is used.
std::string NodeStore::StatusText(int status)
{
    std::string text;
    Transact([&](NodeModel &model, bool &) {
        const auto found = model.statusTexts.find(status);
        if (found != model.statusTexts.end())
            text = found->second;
        return static_cast<int>(kStatusOk);
    });
    if (!text.empty())
        return text;
    std::string builtIn = BuiltInStatusText(status);
    return builtIn.empty() ? "Unknown status " + std::to_string(status) : builtIn;
}

// Gives 0 when the node cannot be reached, since the status of Transact is not passed on.
std::uint32_t NodeStore::Version()
{
    std::uint32_t version = 0;
    Transact([&](NodeModel &model, bool &) {
        version = model.version;
        return static_cast<int>(kStatusOk);
    });
    return version;
}

void NodeStore::SetAnnouncement(const std::string &application, std::uint64_t window, bool present)
{
    // The announcement's result is never looked at.
    Transact([&](NodeModel &model, bool &changed) {
        // There is one entry for each application: announcing again replaces its window, and
        // withdrawing a name that is not there changes nothing.
        if (present)
            model.announcements[application] = static_cast<std::int64_t>(window);
        else
            model.announcements.erase(application);
        changed = true;
        return static_cast<int>(kStatusOk);
    });
}

// ---- administration ----------------------------------------------------

void NodeStore::SetVersion(int major, int minor)
{
    // Each number gets 16 bits of the packed version, so a larger one would spill into its
    // neighbour.
    if (major < 0 || major > 0xFFFF || minor < 0 || minor > 0xFFFF)
        throw NodeError("version numbers must lie between 0 and 65535");
    Administer([&](NodeModel &model, bool &changed) {
        // The major number fills the upper half: 7.1 becomes 7 * 65536 + 1 = 458753.
        model.version = (static_cast<std::uint32_t>(major) << 16) | static_cast<std::uint32_t>(minor);
        changed = true;
    });
}

void NodeStore::AddNode(const std::string &node)
{
    if (node.empty())
        throw NodeError("a node needs a name");
    Administer([&](NodeModel &model, bool &changed) {
        // Finds the place that keeps the names sorted, which this search itself depends on. A name
        // that is already there is left as it is and causes no write.
        const auto at = std::lower_bound(model.nodes.begin(), model.nodes.end(), node);
        if (at != model.nodes.end() && *at == node)
            return;
        model.nodes.insert(at, node);
        changed = true;
    });
}

// Lists a tag under a block type. The same tag may be listed under several types, but only once
// under each. Names stop at 31 characters because EdaListTags has 32 bytes with the terminator.
void NodeStore::AddTag(const std::string &node, const std::string &tag, int blockType)
{
    if (tag.empty() || tag.size() > 31)
        throw NodeError("a tag name has 1 to 31 characters: " + tag);
    if (blockType < 1 || blockType > 255)
        throw NodeError("a block type lies between 1 and 255");
    Administer([&](NodeModel &model, bool &changed) {
        if (!model.HasNode(node))
            throw NodeError("node " + node + " does not exist (create it with: fixsim create " + node + ")");
        // True when the tag is already listed under another block type; its fields then exist and
        // must not be created twice.
        const bool known = model.FirstListing(node, tag) != nullptr;
        // Positions count separately for each node and block type. If type 1 holds positions 1 and
        // 2, a new tag of type 1 gets 3, while the first tag of type 5 gets 1.
        int last = 0;
        for (const NodeModel::Tag &listing : model.tags) {
            if (listing.node != node || listing.blockType != blockType)
                continue;
            if (listing.name == tag)
                throw NodeError("tag " + tag + " is already listed under block type "
                                + std::to_string(blockType) + " on node " + node);
            last = std::max(last, listing.position);
        }
        if (last + 1 > kMaxListPosition)
            throw NodeError("node " + node + " holds the most tags a block type can list");
        NodeModel::Tag listing{node, tag, blockType, last + 1, {}};
        // Only the first listing gets the alarm field; readers find it through FirstListing,
        // whichever type they came from.
        if (!known)
            listing.fields.push_back({"B_NALM", 0});
        model.tags.push_back(std::move(listing));
        changed = true;
    });
}

void NodeStore::AddQueue(const std::string &name)
{
    const QueueRef queue = QueueRef::Parse(name);
    // A name that parses to a number means one of the numbered queues, which cannot be added.
    // Adding an existing named queue again is accepted and changes nothing.
    if (queue.number != 0 || name.empty())
        throw NodeError("the numbered queues 64 and 96 always exist; a named queue needs another name");
    Administer([&](NodeModel &model, bool &changed) {
        if (model.FindQueue(queue) != nullptr)
            return;
        model.queues.push_back({0, name, {}});
        changed = true;
    });
}

// Appends an item and, for a coming alarm, sets B_NALM of its tag. Both go into the same write, so
// no reader sees one without the other. Returns whether the field was set; an item for an unknown
// tag is still queued.
bool NodeStore::Raise(const QueueRef &queue, const QueueItem &item)
{
    if (item.areaNames.size() > 15)
        throw NodeError("an item names at most 15 alarm areas");
    bool nalmSet = false;
    Administer([&](NodeModel &model, bool &changed) {
        RequireQueue(model, queue).items.push_back(item);
        // A going alarm leaves B_NALM alone; it returns to 0 when the field is written, as the ack
        // command does.
        if (item.coming)
            if (NodeModel::Tag *listing = model.FirstListing(item.node, item.tag))
                if (NodeModel::Field *nalm = NodeModel::FindField(*listing, "B_NALM")) {
                    nalm->value = 1;
                    nalmSet = true;
                }
        changed = true;
    });
    return nalmSet;
}

void NodeStore::SetField(const std::string &node, const std::string &tag, const std::string &field,
                         std::int64_t value)
{
    if (field.empty())
        throw NodeError("a field needs a name");
    Administer([&](NodeModel &model, bool &changed) {
        NodeModel::Tag &listing = RequireTag(model, node, tag);
        // An unknown field is added with the value, so administration can create fields that
        // library callers can only read and change.
        if (NodeModel::Field *found = NodeModel::FindField(listing, field))
            found->value = value;
        else
            listing.fields.push_back({field, value});
        changed = true;
    });
}

// Throws for a missing tag or field, so the returned value is always one that the node holds.
std::int64_t NodeStore::GetField(const std::string &node, const std::string &tag, const std::string &field)
{
    std::int64_t value = 0;
    Administer([&](NodeModel &model, bool &) {
        const NodeModel::Field *found = NodeModel::FindField(RequireTag(model, node, tag), field);
        if (found == nullptr)
            throw NodeError("tag " + tag + " on node " + node + " has no field " + field);
        value = found->value;
    });
    return value;
}

// An empty text works like none at all, because StatusText then falls back to the built-in one.
void NodeStore::SetStatusText(int status, const std::string &text)
{
    Administer([&](NodeModel &model, bool &changed) {
        model.statusTexts[status] = text;
        changed = true;
    });
}

void NodeStore::InjectFailure(const std::string &operation, int status, int count)
{
    if (operation != "any" && operation != "read" && operation != "write" && operation != "list"
        && operation != "take")
        throw NodeError("unknown operation " + operation + " (read, write, list, take or any)");
    // Zero cannot be injected because the operations read 0 from ConsumeFailure as "no failure
    // due". The 16-bit range matters because the libraries narrow the status: 65536 would arrive
    // as 0.
    if (status == 0 || status < std::numeric_limits<std::int16_t>::min()
        || status > std::numeric_limits<std::int16_t>::max())
        throw NodeError("a failure status is a non-zero 16-bit number");
    if (count < 1)
        throw NodeError("the count of failing operations must be at least 1");
    Administer([&](NodeModel &model, bool &changed) {
        model.failures.push_back({operation, status, count});
        changed = true;
    });
}

void NodeStore::ClearFailures()
{
    Administer([&](NodeModel &model, bool &changed) {
        model.failures.clear();
        changed = true;
    });
}

std::vector<std::string> NodeStore::Nodes()
{
    std::vector<std::string> nodes;
    // Copies the list, so the lock is free again before the caller looks at it and may start
    // further store operations.
    Administer([&](NodeModel &model, bool &) { nodes = model.nodes; });
    return nodes;
}

std::vector<TagRow> NodeStore::Tags(const std::string &node)
{
    std::vector<TagRow> rows;
    Administer([&](NodeModel &model, bool &) {
        if (!model.HasNode(node))
            throw NodeError("node " + node + " does not exist");
        // Pointers into the model are enough here because its tags do not change while the rows
        // are built.
        std::vector<const NodeModel::Tag *> listings;
        for (const NodeModel::Tag &listing : model.tags)
            if (listing.node == node)
                listings.push_back(&listing);
        // Orders by block type and then by position, the order in which NextTag would deliver the
        // tags of each type.
        std::stable_sort(listings.begin(), listings.end(), [](const auto *a, const auto *b) {
            return a->blockType != b->blockType ? a->blockType < b->blockType : a->position < b->position;
        });
        for (const NodeModel::Tag *listing : listings) {
            std::int64_t nalm = 0;
            // The alarm value comes from the first listing, since later ones carry no fields. A
            // tag listed under two types thus shows the same value in both rows; a tag without the
            // field shows 0.
            if (NodeModel::Tag *first = model.FirstListing(node, listing->name))
                if (const NodeModel::Field *field = NodeModel::FindField(*first, "B_NALM"))
                    nalm = field->value;
            rows.push_back({listing->name, listing->blockType, listing->position, nalm});
        }
    });
    return rows;
}

std::vector<FieldRow> NodeStore::Fields(const std::string &node, const std::string &tag)
{
    std::vector<FieldRow> rows;
    Administer([&](NodeModel &model, bool &) {
        for (const NodeModel::Field &field : RequireTag(model, node, tag).fields)
            rows.push_back({field.name, field.value});
    });
    // Sorted after Administer has returned, on the copied rows, so the lock is not held for it.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const FieldRow &a, const FieldRow &b) { return LessIgnoringCase(a.name, b.name); });
    return rows;
}

std::vector<QueueRow> NodeStore::Queues()
{
    std::vector<NodeModel::Queue> queues;
    Administer([&](NodeModel &model, bool &) { queues = model.queues; });
    std::stable_sort(queues.begin(), queues.end(), [](const auto &a, const auto &b) {
        // Numbered queues come first, in order of their number, and named ones follow by name: 64,
        // 96, AlarmUserQueue1. Testing the kind first keeps the number of one from being compared
        // with the name of another.
        if ((a.number == 0) != (b.number == 0))
            return a.number != 0;
        return a.number != 0 ? a.number < b.number : a.name < b.name;
    });
    std::vector<QueueRow> rows;
    for (const NodeModel::Queue &queue : queues)
        rows.push_back({QueueRef{queue.number, queue.name}.Display(), static_cast<int>(queue.items.size())});
    return rows;
}

std::vector<QueueItem> NodeStore::Items(const QueueRef &queue)
{
    std::vector<QueueItem> items;
    // Only looks: the items stay in the queue, unlike with TakeItem.
    Administer([&](NodeModel &model, bool &) { items = RequireQueue(model, queue).items; });
    return items;
}

std::vector<FaultRow> NodeStore::Failures()
{
    std::vector<FaultRow> rows;
    Administer([&](NodeModel &model, bool &) {
        // Entries that are used up may still be in the list, so those with nothing remaining are
        // left out.
        for (const NodeModel::Fault &fault : model.failures)
            if (fault.remaining > 0)
                rows.push_back({fault.operation, fault.status, fault.remaining});
    });
    return rows;
}

std::vector<std::string> NodeStore::Announcements()
{
    std::vector<std::string> names;
    Administer([&](NodeModel &model, bool &) {
        for (const auto &[application, window] : model.announcements)
            names.push_back(application + " (window " + std::to_string(window) + ")");
    });
    return names;
}

} // namespace fixsim
