// Arbitrary bytes as the contents of a UTF-16 profile and as a text to be
// saved in one. Reading a UTF-16 file and writing its text back must give
// the same file (an odd last byte aside), whatever units it holds; a text
// saved, read and saved again must not change.
#include "platform/ProfileEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    const std::string file = std::string("\xFF\xFE") + std::string(bytes);
    const std::optional<std::string> text = platform::DecodeUtf16Profile(file);
    Check(text.has_value());
    Check(platform::EncodeUtf16Profile(*text) == file.substr(0, file.size() - file.size() % 2));

    // Without its byte order mark the file is not taken as UTF-16.
    if (bytes.substr(0, 2) != "\xFF\xFE")
        Check(!platform::DecodeUtf16Profile(bytes).has_value());

    const std::string saved = platform::EncodeUtf16Profile(bytes);
    const std::optional<std::string> read = platform::DecodeUtf16Profile(saved);
    Check(read.has_value());
    Check(platform::EncodeUtf16Profile(*read) == saved);
    return 0;
}
