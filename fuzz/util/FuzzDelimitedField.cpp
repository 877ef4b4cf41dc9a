// Picks fields out of arbitrary texts and checks that every field is a piece
// of the text and that the fields and separators put together give it back.
#include "util/TextHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const char separator = static_cast<char>(data[0]);
    const bool quotes = (data[1] & 1) != 0;
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);

    // Without quote handling the fields split the text exactly.
    if (!quotes && separator != ',' && separator != '"') {
        std::string joined;
        int field = 1;
        for (; field <= static_cast<int>(text.size()) + 1; ++field) {
            const std::string piece = GetDelimitedField(text, field, separator, false);
            if (field > 1)
                joined += separator;
            joined += piece;
            if (joined.size() >= text.size())
                break;
        }
        Check(text.empty() || joined == text);
    }

    for (int field = -1; field <= 4; ++field) {
        const std::string piece = GetDelimitedField(text, field, separator, quotes);
        Check(piece.size() <= text.size());
        if (!quotes)
            Check(text.find(piece) != std::string::npos);
    }
    ParseLong(text, data[1] % 40);
    return 0;
}
