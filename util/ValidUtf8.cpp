#include "util/ValidUtf8.h"

#include <cstddef>
#include <cstdint>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. Its five unassigned
// bytes become the C1 control of the same value, as Windows converts them.
// clang-format off
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

char32_t FromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kCp1252High[byte - 0x80];
    return byte;
}

void AppendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Windows-1252 reaches no further than the basic plane.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence at position i, or 0 when the
// byte there does not start one (overlong forms, surrogates and values above
// U+10FFFF are not well-formed).
std::size_t Utf8SequenceLength(const std::string &text, std::size_t i)
{
    const auto at = [&](std::size_t k) -> unsigned char {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
    };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    std::size_t length = 0;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        return 0;
    }
    if (!InRange(at(i + 1), secondLow, secondHigh))
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!InRange(at(i + k), 0x80, 0xBF))
            return 0;
    }
    return length;
}

} // namespace

std::string ToValidUtf8(const std::string &text)
{
    const std::size_t end = text.find('\0');
    const std::string input = end == std::string::npos ? text : text.substr(0, end);
    std::string out;
    out.reserve(input.size());
    std::size_t i = 0;
    while (i < input.size()) {
        const std::size_t length = Utf8SequenceLength(input, i);
        if (length > 0) {
            out.append(input, i, length);
            i += length;
        } else {
            AppendUtf8(out, FromCp1252(static_cast<unsigned char>(input[i])));
            ++i;
        }
    }
    return out;
}
