/*
 * Turns the node into bytes and back, and answers lookups on it. Serialize writes the magic text,
 * a format number, the version, then the lists, each led by its count, and a checksum last. Parse
 * checks magic and checksum before it reads the rest through a bounds-checking Reader into a model
 * of its own, so the caller's model changes only on success. The order of values in Serialize and
 * Parse, and in WriteItem and ReadItem, must match exactly, since the bytes carry no labels.
 */
#include "sim/ifix/NodeModel.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace fixsim {
namespace {

constexpr std::string_view kMagic = "QUORVEL FIXSIM NODE\n";
// Parse refuses any other number, so a change of the layout needs a new one here.
constexpr std::uint64_t kFormat = 1;
// Major version in the upper 16 bits, minor in the lower: 7.0 is 458752.
constexpr std::uint32_t kDefaultVersion = (7u << 16) | 0u;
constexpr std::size_t kChecksumSize = 8;

std::uint64_t Checksum(std::string_view bytes)
{
    // FNV-1a: enough to tell a whole file from a cut or foreign one.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Read as unsigned char, because a negative char would be sign-extended and flip the upper
    // bits of the hash. The multiplication wraps modulo 2^64, which is defined for unsigned types.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

class Writer
{
public:
    // Eight bytes, lowest first, whatever the byte order of the machine: 258 becomes 02 01 and six
    // zero bytes. Negative values keep their two's complement bits and come back unchanged from
    // Reader::Number.
    void Number(std::int64_t value)
    {
        auto bits = static_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i, bits >>= 8)
            m_bytes.push_back(static_cast<char>(bits & 0xFF));
    }
    // The length goes first, so a text may hold any byte, including zero; "ab" takes ten bytes.
    void Text(const std::string &text)
    {
        Number(static_cast<std::int64_t>(text.size()));
        m_bytes += text;
    }
    void Raw(std::string_view bytes) { m_bytes.append(bytes); }
    std::string &Bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads what Writer wrote. m_at never passes the end of the bytes, so the subtractions that work
// out what is left cannot wrap. The view does not own its bytes; they must outlive the reader.
class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    bool Number(std::int64_t &value)
    {
        if (m_bytes.size() - m_at < 8)
            return Fail();
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | static_cast<unsigned char>(m_bytes[m_at + static_cast<std::size_t>(i)]);
        m_at += 8;
        value = static_cast<std::int64_t>(bits);
        return true;
    }
    // Reads a full eight-byte number and refuses one that Int cannot hold, instead of cutting it
    // down. On failure value is left as it was.
    template <typename Int>
    bool Small(Int &value)
    {
        std::int64_t wide = 0;
        if (!Number(wide) || wide < std::numeric_limits<Int>::min() || wide > std::numeric_limits<Int>::max())
            return Fail();
        value = static_cast<Int>(wide);
        return true;
    }
    bool Text(std::string &text)
    {
        std::int64_t size = 0;
        // The size is compared with what is left rather than added to m_at, so a huge size cannot
        // overflow the check.
        if (!Number(size) || size < 0 || static_cast<std::uint64_t>(size) > m_bytes.size() - m_at)
            return Fail();
        text.assign(m_bytes.substr(m_at, static_cast<std::size_t>(size)));
        m_at += static_cast<std::size_t>(size);
        return true;
    }
    // A count of entries that each take at least eight more bytes.
    bool Count(std::size_t &count)
    {
        std::int64_t value = 0;
        // Bounds the count before callers resize to it: with 40 bytes left, at most 5 entries
        // pass, so a damaged count cannot ask for a huge allocation.
        if (!Number(value) || value < 0 || static_cast<std::uint64_t>(value) > (m_bytes.size() - m_at) / 8)
            return Fail();
        count = static_cast<std::size_t>(value);
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    // Jumps to the end so that later reads fail too. AtEnd is then true as well, so it proves a
    // complete read only if each read before it succeeded.
    bool Fail()
    {
        m_at = m_bytes.size();
        return false;
    }

    std::string_view m_bytes;
    std::size_t m_at = 0;
};

void WriteItem(Writer &out, const QueueItem &item)
{
    out.Number(item.kind);
    out.Number(item.coming ? 1 : 0);
    out.Number(item.areaMask);
    out.Number(static_cast<std::int64_t>(item.areaNames.size()));
    for (const std::string &name : item.areaNames)
        out.Text(name);
    out.Number(item.areaCount);
    for (const std::string *text : {&item.node, &item.tag, &item.tag2, &item.text, &item.userText1,
                                    &item.userText2})
        out.Text(*text);
    out.Number(item.priority);
    out.Number(item.state);
}

// May leave item half filled on failure; Parse then drops the whole model it was building.
bool ReadItem(Reader &in, QueueItem &item)
{
    std::int64_t coming = 0;
    std::size_t areas = 0;
    if (!in.Small(item.kind) || !in.Number(coming) || !in.Small(item.areaMask) || !in.Count(areas))
        return false;
    item.coming = coming != 0;
    item.areaNames.resize(areas);
    for (std::string &name : item.areaNames)
        if (!in.Text(name))
            return false;
    if (!in.Small(item.areaCount))
        return false;
    for (std::string *text : {&item.node, &item.tag, &item.tag2, &item.text, &item.userText1,
                              &item.userText2})
        if (!in.Text(*text))
            return false;
    return in.Small(item.priority) && in.Small(item.state);
}

// The sizes are compared first because std::equal would otherwise run past the end of a shorter b.
// The lambda takes unsigned char since std::tolower is undefined for negative values other than
// EOF.
bool SameFieldName(const std::string &a, const std::string &b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

NodeModel NodeModel::Fresh()
{
    NodeModel model;
    model.version = kDefaultVersion;
    // Number 0 marks a queue as named, so the numbered queues leave the name empty and FindQueue
    // goes by the number alone.
    model.queues.push_back({64, {}, {}});
    model.queues.push_back({96, {}, {}});
    model.queues.push_back({0, "AlarmUserQueue1", {}});
    model.queues.push_back({0, "AlarmUserQueue2", {}});
    return model;
}

std::string NodeModel::Serialize() const
{
    Writer out;
    out.Raw(kMagic);
    out.Number(kFormat);
    out.Number(version);
    out.Number(static_cast<std::int64_t>(nodes.size()));
    for (const std::string &node : nodes)
        out.Text(node);
    out.Number(static_cast<std::int64_t>(tags.size()));
    for (const Tag &tag : tags) {
        out.Text(tag.node);
        out.Text(tag.name);
        out.Number(tag.blockType);
        out.Number(tag.position);
        out.Number(static_cast<std::int64_t>(tag.fields.size()));
        for (const Field &field : tag.fields) {
            out.Text(field.name);
            out.Number(field.value);
        }
    }
    out.Number(static_cast<std::int64_t>(queues.size()));
    for (const Queue &queue : queues) {
        out.Number(queue.number);
        out.Text(queue.name);
        out.Number(static_cast<std::int64_t>(queue.items.size()));
        for (const QueueItem &item : queue.items)
            WriteItem(out, item);
    }
    out.Number(static_cast<std::int64_t>(statusTexts.size()));
    for (const auto &[status, text] : statusTexts) {
        out.Number(status);
        out.Text(text);
    }
    out.Number(static_cast<std::int64_t>(failures.size()));
    for (const Fault &fault : failures) {
        out.Text(fault.operation);
        out.Number(fault.status);
        out.Number(fault.remaining);
    }
    out.Number(static_cast<std::int64_t>(announcements.size()));
    for (const auto &[application, window] : announcements) {
        out.Text(application);
        out.Number(window);
    }
    // Taken before it is appended, so it covers everything ahead of it, magic included, but not
    // itself.
    const std::uint64_t checksum = Checksum(out.Bytes());
    out.Number(static_cast<std::int64_t>(checksum));
    // Bytes() returns a reference, so without the move the whole buffer would be copied.
    return std::move(out.Bytes());
}

bool NodeModel::Parse(std::string_view bytes, NodeModel &model)
{
    // The length check comes first: the 20 bytes of magic and 8 of checksum make 28 the minimum,
    // and the subtraction below cannot wrap.
    if (bytes.size() < kMagic.size() + kChecksumSize || bytes.substr(0, kMagic.size()) != kMagic)
        return false;
    const std::string_view body = bytes.substr(0, bytes.size() - kChecksumSize);
    Reader trailer(bytes.substr(body.size()));
    std::int64_t checksum = 0;
    if (!trailer.Number(checksum) || static_cast<std::uint64_t>(checksum) != Checksum(body))
        return false;

    NodeModel parsed;
    Reader in(body.substr(kMagic.size()));
    std::int64_t format = 0;
    std::size_t count = 0;
    if (!in.Number(format) || format != kFormat || !in.Small(parsed.version) || !in.Count(count))
        return false;
    parsed.nodes.resize(count);
    for (std::string &node : parsed.nodes)
        if (!in.Text(node))
            return false;
    if (!in.Count(count))
        return false;
    parsed.tags.resize(count);
    for (Tag &tag : parsed.tags) {
        // count is reused for the fields; the loop has already fixed its range over tags, so
        // overwriting it does no harm.
        if (!in.Text(tag.node) || !in.Text(tag.name) || !in.Small(tag.blockType) || !in.Small(tag.position)
            || !in.Count(count))
            return false;
        tag.fields.resize(count);
        for (Field &field : tag.fields)
            if (!in.Text(field.name) || !in.Number(field.value))
                return false;
    }
    if (!in.Count(count))
        return false;
    parsed.queues.resize(count);
    for (Queue &queue : parsed.queues) {
        if (!in.Small(queue.number) || !in.Text(queue.name) || !in.Count(count))
            return false;
        queue.items.resize(count);
        for (QueueItem &item : queue.items)
            if (!ReadItem(in, item))
                return false;
    }
    if (!in.Count(count))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        int status = 0;
        std::string text;
        if (!in.Small(status) || !in.Text(text))
            return false;
        // Should a status appear twice, the later text wins.
        parsed.statusTexts[status] = std::move(text);
    }
    if (!in.Count(count))
        return false;
    parsed.failures.resize(count);
    for (Fault &fault : parsed.failures)
        if (!in.Text(fault.operation) || !in.Small(fault.status) || !in.Small(fault.remaining))
            return false;
    if (!in.Count(count))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::string application;
        std::int64_t window = 0;
        if (!in.Text(application) || !in.Number(window))
            return false;
        parsed.announcements[std::move(application)] = window;
    }
    // Bytes left over between the last announcement and the checksum mean a different layout, so
    // they are refused as well.
    if (!in.AtEnd())
        return false;
    model = std::move(parsed);
    return true;
}

// The binary search relies on nodes being sorted, so a new node must be inserted in its place, not
// appended.
bool NodeModel::HasNode(const std::string &node) const
{
    return std::binary_search(nodes.begin(), nodes.end(), node);
}

// Names must match exactly here, case included. A tag listed under several block types yields the
// earliest listing, the one that carries the fields. The pointer is good only until tags grows or
// shrinks.
NodeModel::Tag *NodeModel::FirstListing(const std::string &node, const std::string &tag)
{
    for (Tag &listing : tags)
        if (listing.node == node && listing.name == tag)
            return &listing;
    return nullptr;
}

NodeModel::Field *NodeModel::FindField(Tag &tag, const std::string &field)
{
    for (Field &candidate : tag.fields)
        if (SameFieldName(candidate.name, field))
            return &candidate;
    return nullptr;
}

// A non-zero number decides alone and the name is ignored; with number 0 the name must match
// exactly, and numbered queues are passed over.
NodeModel::Queue *NodeModel::FindQueue(const QueueRef &queue)
{
    for (Queue &candidate : queues)
        if (queue.number != 0 ? candidate.number == queue.number
                              : candidate.number == 0 && candidate.name == queue.name)
            return &candidate;
    return nullptr;
}

// The earliest injected fault that matches and has uses left wins. With "any" once and then "read"
// twice, the first read gets the status of "any", the next two that of "read", and the fourth
// kStatusOk. Spent faults stay in the list with remaining at 0. The count is part of the model, so
// it lasts only if the model is saved afterwards.
int NodeModel::ConsumeFailure(Operation operation)
{
    const std::string name = OperationName(operation);
    for (Fault &fault : failures) {
        if (fault.remaining > 0 && (fault.operation == "any" || fault.operation == name)) {
            --fault.remaining;
            return fault.status;
        }
    }
    return kStatusOk;
}

// Meant for use after a field lookup has failed: it does not look at the field itself, and answers
// kStatusFieldNotFound whenever both node and tag exist.
int NodeModel::MissingFieldReason(const std::string &node, const std::string &tag)
{
    if (!HasNode(node))
        return kStatusNodeNotFound;
    return FirstListing(node, tag) != nullptr ? kStatusFieldNotFound : kStatusTagNotFound;
}

} // namespace fixsim
