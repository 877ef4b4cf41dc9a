// Telling a 32-bit from a 64-bit Windows image by its headers, and what a
// library of the other kind is reported as.
#include "platform/PeImage.h"
#include "platform/FileContents.h"
#include "platform/ProgramPath.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using platform::DescribeForeignPeImage;
using platform::GetProgramFilePath;
using platform::OwnPeImageKind;
using platform::PeImageKind;
using platform::ReadPeImageKind;

namespace {

using named_rows::PrintTo;

// Stores the lowest `size` bytes of the value, low byte first: 0x14C in two bytes becomes 4C 01.
void PutLittleEndian(std::string &bytes, std::size_t at, std::uint32_t value, std::size_t size)
{
    // The string only ever grows here, so setting a field inside headers already built keeps the
    // bytes behind it.
    if (bytes.size() < at + size)
        bytes.resize(at + size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The headers of an image up to the optional header's magic: the DOS header
// pointing at the PE header at `header`, the signature, a file header.
std::string Image(std::uint32_t header, std::uint16_t magic)
{
    std::string bytes = "MZ";
    // The DOS header keeps the offset of the PE header at 0x3C, so this makes the string exactly
    // 64 bytes long. `header` must be at least 0x40, or the resize below would cut this field off
    // again.
    PutLittleEndian(bytes, 0x3C, header, 4);
    // An offset near 4 GiB would make the resize allocate that much. Such an image stays a bare
    // DOS header whose pointer leads outside the file.
    if (header < 0x10000) {
        bytes.resize(header, '\0');
        bytes += std::string("PE\0\0", 4);
        PutLittleEndian(bytes, header + 4, 0x14C, 2); // the machine field, not what decides
        // Four bytes of signature and twenty of file header come before the magic, hence 24. The
        // image ends right after it, at header + 26.
        PutLittleEndian(bytes, header + 24, magic, 2);
    }
    return bytes;
}

struct KindCase
{
    const char *name;
    std::string bytes;
    PeImageKind kind;
};

class PeImageKindTest : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(PeImageKindTest, ReadsTheKindFromTheHeaders)
{
    EXPECT_EQ(ReadPeImageKind(GetParam().bytes), GetParam().kind);
}

// CutBeforeTheMagic keeps 0x80 + 25 = 153 bytes, so just one of the two magic bytes is left.
// HeaderBeyondTheFile keeps 512 bytes while its header would start at 4096.
const KindCase kKindCases[] = {
    {"Pe32", Image(0x80, 0x10B), PeImageKind::Pe32},
    {"Pe32Plus", Image(0x80, 0x20B), PeImageKind::Pe32Plus},
    {"HeaderRightAfterTheDosHeader", Image(0x40, 0x20B), PeImageKind::Pe32Plus},
    {"RomImage", Image(0x80, 0x107), PeImageKind::NotPe},
    {"CutBeforeTheMagic", Image(0x80, 0x10B).substr(0, 0x80 + 25), PeImageKind::NotPe},
    {"HeaderBeyondTheFile", Image(0x1000, 0x10B).substr(0, 0x200), PeImageKind::NotPe},
    {"HeaderOffsetNearFourGiB", Image(0xFFFFFFF0u, 0x10B), PeImageKind::NotPe},
    {"NoPeSignature",
     [] {
         std::string b = Image(0x80, 0x10B);
         // With the header at 0x80, this is the 'E' of the signature.
         b[0x81] = 'X';
         return b;
     }(),
     PeImageKind::NotPe},
    {"ElfFile",
     std::string("\x7f"
                 "ELF\x01\x01\x01",
                 7)
         + std::string(120, '\0'),
     PeImageKind::NotPe},
    {"DosHeaderCut", std::string("MZ\x90\0", 4), PeImageKind::NotPe},
    {"Empty", std::string(), PeImageKind::NotPe},
};

INSTANTIATE_TEST_SUITE_P(Headers, PeImageKindTest, ::testing::ValuesIn(kKindCases),
                         named_rows::RowName());

struct ForeignCase
{
    const char *name;
    PeImageKind library;
    PeImageKind program;
    const char *text;
};

class ForeignPeImageTest : public ::testing::TestWithParam<ForeignCase>
{
};

// An empty text means there is nothing to report about bitness.
TEST_P(ForeignPeImageTest, NamesTheProgramALibraryOfTheOtherKindNeeds)
{
    const ForeignCase &c = GetParam();
    EXPECT_EQ(DescribeForeignPeImage(c.library, c.program), c.text);
}

const ForeignCase kForeignCases[] = {
    {"ThirtyTwoBitLibrary", PeImageKind::Pe32, PeImageKind::Pe32Plus,
     "32-bit library: the 32-bit Quorvel is needed"},
    {"SixtyFourBitLibrary", PeImageKind::Pe32Plus, PeImageKind::Pe32,
     "64-bit library: the 64-bit Quorvel is needed"},
    {"SameKind32", PeImageKind::Pe32, PeImageKind::Pe32, ""},
    {"SameKind64", PeImageKind::Pe32Plus, PeImageKind::Pe32Plus, ""},
    {"NotAnImage", PeImageKind::NotPe, PeImageKind::Pe32Plus, ""},
    // An ELF program loads no PE image at all: bitness is not the problem.
    {"ElfProgram", PeImageKind::Pe32, PeImageKind::NotPe, ""},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignPeImageTest, ::testing::ValuesIn(kForeignCases),
                         named_rows::RowName());

// Parses the running test executable from disk. On Linux that is an ELF file, so both sides have
// to agree on NotPe there.
TEST(PeImageTest, ThisProgramIsOfItsOwnKind)
{
    std::string contents;
    ASSERT_EQ(platform::ReadFileContents(GetProgramFilePath(), contents), platform::ReadStatus::Ok);
    EXPECT_EQ(ReadPeImageKind(contents), OwnPeImageKind());
#ifdef _WIN32
    // The pointer size gives the expected kind without relying on the header parser.
    EXPECT_EQ(OwnPeImageKind(), sizeof(void *) == 8 ? PeImageKind::Pe32Plus : PeImageKind::Pe32);
#endif
}

} // namespace
