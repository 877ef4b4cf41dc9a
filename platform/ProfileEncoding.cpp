/*
 * Converts whole profile texts between little-endian UTF-16 and UTF-8. Decoding joins surrogate
 * pairs into one code point before AppendUtf8 writes it; encoding reads code points with ReadUtf8,
 * and AppendUtf16 splits the large ones into pairs again. Both directions have to agree on the
 * three-byte form of a lone surrogate, or it would not survive a decode followed by an encode.
 */
#include "platform/ProfileEncoding.h"

#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view kUtf16ByteOrderMark = "\xFF\xFE";

// Windows-1252 at 0x80..0x9F; the five unassigned codes keep their value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Takes code points up to 0x10FFFF. Example: 0x20AC falls in the three-byte range and becomes E2
// 82 AC.
void AppendUtf8(std::string &out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendUnit(std::string &out, std::uint32_t unit)
{
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Example: 0x1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
void AppendUtf16(std::string &out, std::uint32_t code)
{
    if (code < 0x10000) {
        AppendUnit(out, code);
        return;
    }
    code -= 0x10000;
    AppendUnit(out, 0xD800 | (code >> 10));
    AppendUnit(out, 0xDC00 | (code & 0x3FF));
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The code point of the UTF-8 sequence at text[i] and its length, or a
// length of 0 when the bytes there are no valid sequence. Surrogates in the
// three-byte form are accepted: the decoder writes unpaired ones that way.
std::size_t ReadUtf8(std::string_view text, std::size_t i, std::uint32_t &code)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // This has to come before the loop, which reads length - 1 bytes behind the lead byte.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (!IsContinuation(at(k)))
            return 0;
        code = (code << 6) | (at(k) & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 has the right shape but yields 0, below 0x800.
    // By now code has been overwritten, so callers must go by the length alone.
    if (code < minimum || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

std::optional<std::string> DecodeUtf16Profile(std::string_view contents)
{
    if (contents.substr(0, kUtf16ByteOrderMark.size()) != kUtf16ByteOrderMark)
        return std::nullopt;
    std::string text;
    text.reserve(contents.size());
    // The casts to unsigned char keep a byte such as E4 from being sign-extended into the upper
    // bits of the unit.
    const auto unitAt = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(contents[i]))
               | static_cast<std::uint32_t>(static_cast<unsigned char>(contents[i + 1])) << 8;
    };
    // A last odd byte is no character and is dropped.
    for (std::size_t i = kUtf16ByteOrderMark.size(); i + 1 < contents.size(); i += 2) {
        const std::uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < contents.size()) {
            const std::uint32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Together with the loop's own step this passes both units of the pair.
                i += 2;
                continue;
            }
        }
        AppendUtf8(text, unit);
    }
    return text;
}

std::string EncodeUtf16Profile(std::string_view text)
{
    std::string out(kUtf16ByteOrderMark);
    // Enough for any input: no byte of the text yields more than two bytes of output, and the mark
    // takes the first two.
    out.reserve(2 + 2 * text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        // ASCII skips the decoder and is written unchanged by the fallback below.
        const std::size_t length = byte < 0x80 ? 0 : ReadUtf8(text, i, code);
        if (length != 0) {
            AppendUtf16(out, code);
            i += length;
            continue;
        }
        // Only one byte is consumed, so decoding starts afresh at the next. A stray 80 becomes
        // 20AC; from A0 up, Windows-1252 codes equal their code points.
        AppendUnit(out, byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
        ++i;
    }
    return out;
}

} // namespace platform
