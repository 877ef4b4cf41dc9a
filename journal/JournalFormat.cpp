/*
 * Turns journal entries into bytes and back, in a form that can still be read when parts of it are
 * damaged. A file starts with magic, version and checksum; behind them stand entries of marker,
 * body length, body and checksum, with numbers stored low byte first. DecodeJournal walks the
 * bytes entry by entry and, where one fails, goes on at the next marker and notes what it passed
 * over. From these notes it decides at the end what condition the file is in.
 */
#include "journal/JournalFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace journal {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'J', 'O', 'U', 'R', 'N', 'L'};
// Not text, so that a text file is never taken for entries.
constexpr unsigned char kMarker[4] = {0xE7, 'J', 'E', 0x1A};
// Marker, length and checksum: 12 bytes. A Done entry has a body of 1 + 8 = 9 bytes and so takes
// 21.
constexpr std::size_t kEntryOverhead = sizeof kMarker + 4 + 4;

void PutU32(std::string &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void PutU64(std::string &out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void PutText(std::string &out, const std::string &text)
{
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Does no bounds check: the caller makes sure that four bytes stand at the offset. The cast to
// unsigned char keeps bytes from 0x80 up from being widened as negative numbers.
std::uint32_t GetU32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Reads the body of one entry front to back; any read past its end fails.
class BodyReader
{
public:
    explicit BodyReader(std::string_view body) : m_body(body) { }

    bool U8(std::uint8_t &value)
    {
        if (m_nAt + 1 > m_body.size())
            return false;
        value = static_cast<std::uint8_t>(m_body[m_nAt++]);
        return true;
    }
    bool U32(std::uint32_t &value)
    {
        if (m_nAt + 4 > m_body.size())
            return false;
        value = GetU32(m_body, m_nAt);
        m_nAt += 4;
        return true;
    }
    bool I32(int &value)
    {
        std::uint32_t raw = 0;
        if (!U32(raw))
            return false;
        value = static_cast<int>(static_cast<std::int32_t>(raw));
        return true;
    }
    // Low half first, as PutU64 writes it. When only the low half is there the position has
    // already moved, so a reader is not used again after a failed read.
    bool U64(std::uint64_t &value)
    {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        if (!U32(low) || !U32(high))
            return false;
        value = (static_cast<std::uint64_t>(high) << 32) | low;
        return true;
    }
    bool Text(std::string &text)
    {
        std::uint32_t size = 0;
        // Compared with what is left, not added to the position, so that a huge claimed size
        // cannot wrap around. The position never passes the end, so the subtraction cannot wrap
        // either.
        if (!U32(size) || size > m_body.size() - m_nAt)
            return false;
        text.assign(m_body.substr(m_nAt, size));
        m_nAt += size;
        return true;
    }
    bool AtEnd() const { return m_nAt == m_body.size(); }

private:
    std::string_view m_body;
    std::size_t m_nAt = 0;
};

// Reads the fields in the order EncodeEntry writes them and stops at the first that fails, which
// leaves the entry half filled.
bool DecodeBody(std::string_view body, JournalEntry &entry)
{
    BodyReader reader(body);
    std::uint8_t kind = 0;
    if (!reader.U8(kind))
        return false;
    entry = JournalEntry{};
    entry.kind = static_cast<EntryKind>(kind);
    switch (entry.kind) {
    case EntryKind::Taken: {
        std::uint8_t comming = 0;
        CFixMessage &record = entry.record;
        if (!reader.U64(entry.nSequence) || !reader.U8(comming) || comming > 1
            || !reader.I32(record.m_nPriority) || !reader.I32(record.m_nState)
            || !reader.Text(record.m_strArea) || !reader.Text(record.m_strNode)
            || !reader.Text(record.m_strTag) || !reader.Text(record.m_strText)
            || !reader.Text(record.m_strUserTxt1) || !reader.Text(record.m_strUserTxt2))
            return false;
        record.m_bComming = comming == 1;
        break;
    }
    case EntryKind::Done:
        if (!reader.U64(entry.nSequence))
            return false;
        break;
    case EntryKind::CallOpened:
    case EntryKind::CallClosed:
        if (!reader.Text(entry.strCallId))
            return false;
        break;
    case EntryKind::Command:
        if (!reader.U64(entry.nSequence) || !reader.Text(entry.strText)
            || !reader.Text(entry.strCallId))
            return false;
        break;
    case EntryKind::ServerSigned:
        if (!reader.U64(entry.nSequence) || !reader.Text(entry.strCallId))
            return false;
        break;
    default:
        return false;
    }
    // Bytes left over mean that the body does not have the form its kind promises, so the entry is
    // refused although its checksum fits.
    return reader.AtEnd();
}

bool MarkerAt(std::string_view bytes, std::size_t at)
{
    return at + sizeof kMarker <= bytes.size()
        && std::memcmp(bytes.data() + at, kMarker, sizeof kMarker) == 0;
}

std::size_t NextMarker(std::string_view bytes, std::size_t from)
{
    for (std::size_t at = from; at + sizeof kMarker <= bytes.size(); ++at) {
        if (MarkerAt(bytes, at))
            return at;
    }
    return bytes.size();
}

enum class EntryRead
{
    Whole,
    Short, // the entry would end beyond the end of the bytes
    Bad,
};

// Needs an offset within the bytes. size is set only once the claimed length is plausible; when
// the marker or the length is refused it stays as the caller left it.
EntryRead ReadEntry(std::string_view bytes, std::size_t at, JournalEntry &entry, std::size_t &size)
{
    if (!MarkerAt(bytes, at))
        return bytes.size() - at < sizeof kMarker ? EntryRead::Short : EntryRead::Bad;
    if (bytes.size() - at < sizeof kMarker + 4)
        return EntryRead::Short;
    const std::uint32_t length = GetU32(bytes, at + sizeof kMarker);
    if (length == 0 || length > kMaxEntryBody)
        return EntryRead::Bad;
    size = kEntryOverhead + length;
    if (bytes.size() - at < size)
        return EntryRead::Short;
    // The checksum covers the length as well as the body. For a Done entry at offset 16 the length
    // is at 20, the body at 24 and the checksum at 33; the next entry starts at 37.
    const std::string_view sum = bytes.substr(at + sizeof kMarker, 4 + length);
    if (Crc32(sum) != GetU32(bytes, at + sizeof kMarker + 4 + length))
        return EntryRead::Bad;
    return DecodeBody(sum.substr(4), entry) ? EntryRead::Whole : EntryRead::Bad;
}

// No bad bytes so far means that this is the first stretch, which alone sets the offset. After a
// count of zero the next stretch still counts as the first.
void NoteBad(DecodedJournal &result, std::size_t at, std::size_t count)
{
    if (result.nBadBytes == 0)
        result.nFirstBadOffset = at;
    result.nBadBytes += count;
}

} // namespace

// The common CRC-32, with a table built at the first call.
std::uint32_t Crc32(std::string_view bytes)
{
    static const std::array<std::uint32_t, 256> kTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = kTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string EncodeHeader()
{
    std::string header(kMagic, sizeof kMagic);
    PutU32(header, kFormatVersion);
    // Computed before it is appended, so it covers the 8 bytes of magic and the 4 of the version
    // and stands at offset 12, where DecodeJournal looks for it.
    PutU32(header, Crc32(header));
    return header;
}

// A new field or another order here needs the same in DecodeBody and a new kFormatVersion, by
// which DecodeJournal tells files of another form apart.
std::string EncodeEntry(const JournalEntry &entry)
{
    std::string body;
    body += static_cast<char>(entry.kind);
    switch (entry.kind) {
    case EntryKind::Taken: {
        const CFixMessage &record = entry.record;
        PutU64(body, entry.nSequence);
        body += static_cast<char>(record.m_bComming ? 1 : 0);
        PutU32(body, static_cast<std::uint32_t>(record.m_nPriority));
        PutU32(body, static_cast<std::uint32_t>(record.m_nState));
        for (const std::string *text :
             {&record.m_strArea, &record.m_strNode, &record.m_strTag, &record.m_strText,
              &record.m_strUserTxt1, &record.m_strUserTxt2})
            PutText(body, *text);
        break;
    }
    case EntryKind::Done:
        PutU64(body, entry.nSequence);
        break;
    case EntryKind::CallOpened:
    case EntryKind::CallClosed:
        PutText(body, entry.strCallId);
        break;
    case EntryKind::Command:
        PutU64(body, entry.nSequence);
        PutText(body, entry.strText);
        PutText(body, entry.strCallId);
        break;
    case EntryKind::ServerSigned:
        PutU64(body, entry.nSequence);
        PutText(body, entry.strCallId);
        break;
    }
    std::string sum;
    PutU32(sum, static_cast<std::uint32_t>(body.size()));
    sum += body;
    std::string out(reinterpret_cast<const char *>(kMarker), sizeof kMarker);
    out += sum;
    PutU32(out, Crc32(sum));
    return out;
}

DecodedJournal DecodeJournal(std::string_view bytes)
{
    DecodedJournal result;
    std::size_t at = 0;
    const bool magic =
        bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
    if (magic && bytes.size() >= kHeaderSize && bytes.substr(0, kHeaderSize) == EncodeHeader()) {
        at = kHeaderSize;
    } else if (magic && bytes.size() >= kHeaderSize
               && GetU32(bytes, 12) == Crc32(bytes.substr(0, 12))) {
        // A whole header of another version: its entries may mean something
        // else, so none is read.
        result.condition = JournalCondition::Foreign;
        NoteBad(result, 0, bytes.size());
        return result;
    } else if (magic && bytes.size() < kHeaderSize) {
        result.condition = JournalCondition::Cut;
        NoteBad(result, 0, bytes.size());
        return result;
    } else {
        // No header of ours: whole entries behind a damaged one are still read.
        NoteBad(result, 0, std::min(NextMarker(bytes, 0), bytes.size()));
        at = NextMarker(bytes, 0);
    }

    bool cut = false;
    // Each place a marker stands is tried as an entry, and trying one costs
    // the checksum over the length it claims: a file of markers that claim
    // long entries costs that length for every few bytes. Entries that are
    // whole never overlap, so they cost the file's size at most; what is
    // spent on entries that fail is bounded by a share of the same, beyond
    // which the rest of the file counts as damaged (the file is set aside
    // whole, nothing in it is lost).
    const std::size_t failedWorkBound = 2 * bytes.size() + 4 * std::size_t{kMaxEntryBody};
    std::size_t failedWork = 0;
    while (at < bytes.size()) {
        JournalEntry entry;
        std::size_t size = 0;
        const EntryRead read = ReadEntry(bytes, at, entry, size);
        if (read == EntryRead::Whole) {
            result.entries.push_back(std::move(entry));
            at += size;
            continue;
        }
        // Only a bad entry is charged: a short one is given up before its checksum is computed.
        // size is still 0 when the marker or length was refused, as no checksum was computed then
        // either.
        failedWork += read == EntryRead::Bad ? size : 0;
        if (failedWork > failedWorkBound) {
            NoteBad(result, at, bytes.size() - at);
            break;
        }
        // Goes on one byte further, not behind the claimed length: the length itself may be
        // damaged, and whole entries may stand within it.
        const std::size_t next = NextMarker(bytes, at + 1);
        if (read == EntryRead::Short && next == bytes.size())
            cut = true;
        NoteBad(result, at, next - at);
        at = next;
    }

    // Cut means that the bad bytes are one run up to the end. In a file of 100 bytes whose last
    // entry starts at 80 and is short, the 20 bad bytes equal 100 - 80. With 10 more bad bytes at
    // 30, the 30 do not equal 100 - 30, and the file is Damaged.
    if (result.nBadBytes == 0)
        result.condition = JournalCondition::Whole;
    else if (!magic && result.entries.empty())
        result.condition = JournalCondition::Foreign;
    else if (cut && result.nBadBytes == bytes.size() - result.nFirstBadOffset && magic)
        result.condition = JournalCondition::Cut;
    else
        result.condition = JournalCondition::Damaged;
    return result;
}

} // namespace journal
