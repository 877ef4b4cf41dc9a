// Reads and rewrites arbitrary profile texts and checks that a write changes
// exactly the one value it writes.
#include "platform/ProfileText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Names that the input picks from, including case variants and names that
// cannot be stored.
constexpr std::string_view kSections[] = {"FIX", "messages", "Messages", "VIGL", "A", "", "A]", " A"};
constexpr std::string_view kKeys[] = {"QueueName", "addnode", "AddNode", "k", "", "k=", ";k", "[k"};

// What the reader makes of a value that was stored as it stands.
std::string ReadBackOf(std::string_view value)
{
    const auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!value.empty() && trimmed(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && trimmed(value.back()))
        value.remove_suffix(1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::string_view section = kSections[data[0] % std::size(kSections)];
    const std::string_view key = kKeys[data[1] % std::size(kKeys)];
    // The rest is the file, then (after the last NUL, if any) the value.
    std::string_view rest(reinterpret_cast<const char *>(data + 2), size - 2);
    std::string_view value;
    const std::size_t nul = rest.rfind('\0');
    if (nul != std::string_view::npos) {
        value = rest.substr(nul + 1);
        rest = rest.substr(0, nul);
    }

    const std::optional<std::string> before = platform::FindProfileValue(rest, section, key);
    if (before)
        platform::ParseProfileInt(*before);

    const std::optional<std::string> written = platform::SetProfileValue(rest, section, key, value);
    if (!written)
        return 0;
    // A UTF-16 file holds characters: bytes that are not UTF-8 come back as
    // the Windows-1252 characters they stood for.
    const bool utf16 = rest.substr(0, 2) == "\xFF\xFE";
    const bool ascii = std::all_of(value.begin(), value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!utf16 || ascii)
        Check(platform::FindProfileValue(*written, section, key) == ReadBackOf(value));
    // Every other key reads as before.
    for (std::string_view otherSection : kSections) {
        for (std::string_view otherKey : kKeys) {
            if (SameName(otherSection, section) && SameName(otherKey, key))
                continue;
            Check(platform::FindProfileValue(*written, otherSection, otherKey)
                  == platform::FindProfileValue(rest, otherSection, otherKey));
        }
    }
    // Writing the same again changes nothing.
    Check(platform::SetProfileValue(*written, section, key, value) == *written);
    return 0;
}
