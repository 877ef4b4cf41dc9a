/*
 * Tells 32-bit from 64-bit Windows images by the magic number, reached through the offset stored
 * in the DOS header, and words a message when a library's kind differs from the program's.
 * ReadPeImageKind checks the size before each read, because LittleEndianAt checks no bounds
 * itself. DescribeForeignPeImage only compares two kinds already found and reads no bytes.
 */
#include "platform/PeImage.h"

#include <cstddef>
#include <cstdint>

namespace platform {

namespace {

// The DOS header's offset of the PE header, and what follows that.
constexpr std::size_t kNewHeaderOffsetAt = 0x3C;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;

std::uint32_t LittleEndianAt(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    // Starts at the highest byte, so the bytes 0B 01 give 0x01 first and then 0x10B.
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

PeImageKind ReadPeImageKind(std::string_view contents)
{
    if (contents.size() < kNewHeaderOffsetAt + 4 || contents.substr(0, 2) != "MZ")
        return PeImageKind::NotPe;
    // Compared as 64-bit numbers: an offset near 4 GiB must not wrap around.
    const std::uint64_t header = LittleEndianAt(contents, kNewHeaderOffsetAt, 4);
    const std::uint64_t magicAt = header + 4 + kFileHeaderSize;
    // The magic lies behind the signature, so this one check also covers the four signature bytes
    // compared below.
    if (magicAt + 2 > contents.size())
        return PeImageKind::NotPe;
    if (contents.substr(static_cast<std::size_t>(header), 4) != std::string_view("PE\0\0", 4))
        return PeImageKind::NotPe;
    switch (LittleEndianAt(contents, static_cast<std::size_t>(magicAt), 2)) {
    case kMagicPe32:
        return PeImageKind::Pe32;
    case kMagicPe32Plus:
        return PeImageKind::Pe32Plus;
    default:
        return PeImageKind::NotPe;
    }
}

PeImageKind OwnPeImageKind()
{
#if defined(_WIN64)
    return PeImageKind::Pe32Plus;
#elif defined(_WIN32)
    return PeImageKind::Pe32;
#else
    // An ELF program loads no PE image of either kind.
    return PeImageKind::NotPe;
#endif
}

std::string DescribeForeignPeImage(PeImageKind library, PeImageKind program)
{
    // Where the program itself is no PE image, as on Linux, the text is empty for every library.
    if (program == PeImageKind::NotPe || library == program)
        return std::string();
    switch (library) {
    case PeImageKind::Pe32:
        return "32-bit library: the 32-bit Quorvel is needed";
    case PeImageKind::Pe32Plus:
        return "64-bit library: the 64-bit Quorvel is needed";
    default:
        return std::string();
    }
}

} // namespace platform
