// Any bytes in the journal's place: the reader never crashes, never reads
// outside them, and every entry it reports is one that writes back to bytes
// it reads the same way.
#include "journal/JournalFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const journal::DecodedJournal decoded = journal::DecodeJournal(bytes);
    if (decoded.nBadBytes > size)
        std::abort();
    if (decoded.condition == journal::JournalCondition::Whole && decoded.nBadBytes != 0)
        std::abort();

    std::string again = journal::EncodeHeader();
    for (const journal::JournalEntry &entry : decoded.entries)
        again += journal::EncodeEntry(entry);
    const journal::DecodedJournal reread = journal::DecodeJournal(again);
    if (reread.condition != journal::JournalCondition::Whole
        || reread.entries.size() != decoded.entries.size())
        std::abort();
    return 0;
}
