#pragma once
// The journal's bytes, the same on every system: a header (the name
// "QVJOURNL", the format version and a checksum), then entries. Each entry is
// a marker, the length of its body, the body and a CRC-32 of length and body;
// numbers are little-endian, texts a length and their bytes. The marker lets a
// reader find the next whole entry behind a damaged one.
#include "ifix/FixMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace journal {

constexpr std::uint32_t kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 16;
// No entry the program writes comes near this; a longer length is damage.
constexpr std::uint32_t kMaxEntryBody = 1u << 20;

enum class EntryKind : std::uint8_t
{
    Taken = 'T', // a record taken from the node, with its sequence number
    Done = 'D', // the record with this sequence number is done
    CallOpened = 'O', // a call id joined the open-call list
    CallClosed = 'C', // a call id left it
    Command = 'Q', // a command for the server, with its sequence number, text and
    // the call id of the send2 that carries it (empty for others)
    ServerSigned = 'S', // the server reported this call id signed, with a
    // sequence number; not yet written into the node
};

struct JournalEntry
{
    EntryKind kind = EntryKind::Done;
    std::uint64_t nSequence = 0; // Taken, Done, Command, ServerSigned
    CFixMessage record; // Taken
    std::string strCallId; // CallOpened, CallClosed, Command, ServerSigned
    std::string strText; // Command
};

std::string EncodeHeader();
std::string EncodeEntry(const JournalEntry &entry);

enum class JournalCondition
{
    Whole, // every byte read
    Cut, // whole up to an entry that ends early at the end of the file
    Damaged, // bytes that are no entry; what was whole was read
    Foreign, // no journal of this program, or of another version: nothing read
};

struct DecodedJournal
{
    JournalCondition condition = JournalCondition::Whole;
    std::vector<JournalEntry> entries;
    // Where the first bytes that could not be read start.
    std::size_t nFirstBadOffset = 0;
    // Bytes skipped in all.
    std::size_t nBadBytes = 0;
};

// Never throws on any bytes.
DecodedJournal DecodeJournal(std::string_view bytes);

std::uint32_t Crc32(std::string_view bytes);

} // namespace journal
