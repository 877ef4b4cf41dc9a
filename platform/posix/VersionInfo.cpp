/*
 * Finds the version section of an ELF file and looks values up in the tree of nodes it holds. A
 * caller gets the size from GetVersionBlockSize, has ReadVersionBlock fill a buffer of that size
 * and passes the buffer to QueryVersionValue. The first two each open the file anew and walk its
 * section table; the last works on memory alone. Offsets and lengths taken from the file are
 * checked against the file or the enclosing node, so malformed input ends in 0 or false.
 */
#include "platform/VersionInfo.h"

#include "platform/AsciiCase.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kVersionSectionName = ".versioninfo";
// The root node's length is 16 bits wide, so no valid block is larger.
constexpr std::uint64_t kMaxBlockSize = 0xFFFF;
constexpr std::uint64_t kMaxSectionCount = 0xFFFF;
constexpr std::size_t kNodeHeaderSize = 6;

class CFileReader
{
public:
    explicit CFileReader(const std::string &path)
    {
        // O_NONBLOCK: a FIFO bearing a library's name must not stall the caller.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info {};
        // The descriptor stays open only for a regular file whose size is known, so IsOpen also
        // vouches for m_size, the bound of every read.
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            m_size = static_cast<std::uint64_t>(info.st_size);
        else
            Close();
    }
    ~CFileReader() { Close(); }
    // A copy would close the same descriptor a second time.
    CFileReader(const CFileReader &) = delete;
    CFileReader &operator=(const CFileReader &) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    std::uint64_t Size() const { return m_size; }

    // Succeeds only when all count bytes were read; after a failure the target may be partly
    // filled. The range is tested by subtraction because offset + count could wrap. pread may
    // deliver less than asked, hence the loop, and a 0 means that the file has shrunk since it was
    // opened.
    bool Read(std::uint64_t offset, void *target, std::uint64_t count) const
    {
        if (m_fd < 0 || offset > m_size || count > m_size - offset)
            return false;
        auto *out = static_cast<unsigned char *>(target);
        while (count > 0) {
            const ssize_t got = ::pread(m_fd, out, count, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::uint64_t>(got);
        }
        return true;
    }

private:
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    std::uint64_t m_size = 0;
};

struct SectionSpan
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Section header fields the search needs, the same for both ELF classes.
struct SectionHeader
{
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

// Ehdr and Shdr must belong to the same ELF class. The first section of the wanted name decides;
// an absent section and a malformed table both give nullopt.
template <typename Ehdr, typename Shdr>
std::optional<SectionSpan> FindSection(const CFileReader &file, std::string_view wanted)
{
    Ehdr header {};
    // The table is stepped through by sizeof(Shdr), which only works when the file's entries have
    // just that size.
    if (!file.Read(0, &header, sizeof header) || header.e_shentsize != sizeof(Shdr)
        || header.e_shoff == 0)
        return std::nullopt;

    auto readSection = [&](std::uint64_t index, SectionHeader &out) {
        Shdr raw {};
        if (!file.Read(header.e_shoff + index * sizeof(Shdr), &raw, sizeof raw))
            return false;
        out = {raw.sh_name, raw.sh_type, raw.sh_offset, raw.sh_size, raw.sh_link};
        return true;
    };

    // Extended numbering keeps the real counts in section 0.
    SectionHeader first;
    if (!readSection(0, first))
        return std::nullopt;
    std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.size;
    std::uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.link;
    if (count == 0 || count > kMaxSectionCount || namesIndex >= count)
        return std::nullopt;

    SectionHeader names;
    if (!readSection(namesIndex, names) || names.type == SHT_NOBITS
        || names.offset > file.Size() || names.size > file.Size() - names.offset)
        return std::nullopt;

    // One byte more than the name, so that the terminating NUL is compared too: for the 12
    // characters of ".versioninfo" 13 bytes are read, and ".versioninfo2" fails on the last.
    std::vector<char> nameBuffer(wanted.size() + 1);
    for (std::uint64_t i = 1; i < count; ++i) {
        SectionHeader section;
        if (!readSection(i, section))
            return std::nullopt;
        // A name starting too near the table's end to hold these bytes cannot be the wanted one,
        // so the section is passed over instead of ending the search.
        if (section.name >= names.size || names.size - section.name < nameBuffer.size())
            continue;
        if (!file.Read(names.offset + section.name, nameBuffer.data(), nameBuffer.size()))
            return std::nullopt;
        if (std::string_view(nameBuffer.data(), wanted.size()) != wanted
            || nameBuffer.back() != '\0')
            continue;
        // A NOBITS section occupies no bytes in the file, so there would be nothing to read at its
        // offset.
        if (section.type == SHT_NOBITS || section.offset > file.Size()
            || section.size > file.Size() - section.offset)
            return std::nullopt;
        return SectionSpan {section.offset, section.size};
    }
    return std::nullopt;
}

std::optional<SectionSpan> FindVersionSection(const CFileReader &file)
{
    unsigned char ident[EI_NIDENT] {};
    // Header fields are used as they lie in the file, without swapping, so only little-endian
    // files are accepted.
    if (!file.Read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0
        || ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return FindSection<Elf64_Ehdr, Elf64_Shdr>(file, kVersionSectionName);
    if (ident[EI_CLASS] == ELFCLASS32)
        return FindSection<Elf32_Ehdr, Elf32_Shdr>(file, kVersionSectionName);
    return std::nullopt;
}

std::uint16_t ReadU16(const std::vector<unsigned char> &block, std::size_t at)
{
    return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays. Positions count from the start of the
// block, not of the node.
std::size_t AlignUp(std::size_t at) { return (at + 3) & ~std::size_t {3}; }

// The positions are indexes into the block and key is a view into it, so a Node is valid only
// while the vector is neither changed nor destroyed.
struct Node
{
    std::size_t begin = 0;
    std::size_t end = 0;          // one past the node, children included
    std::string_view key;
    std::size_t valueBegin = 0;
    std::uint16_t valueLength = 0;
    std::size_t childrenBegin = 0;
};

// Parses the node at 'at', which must lie within [at, limit).
std::optional<Node> ParseNode(const std::vector<unsigned char> &block, std::size_t at,
                              std::size_t limit)
{
    if (limit > block.size() || at > limit || limit - at < kNodeHeaderSize)
        return std::nullopt;
    Node node;
    node.begin = at;
    const std::uint16_t length = ReadU16(block, at);
    node.valueLength = ReadU16(block, at + 2);
    // Seven bytes are the least: the header and the NUL of an empty key. As no node has length 0,
    // the loop in FindChild moves forward each time.
    if (length < kNodeHeaderSize + 1 || length > limit - at)
        return std::nullopt;
    node.end = at + length;

    const std::size_t keyBegin = at + kNodeHeaderSize;
    const void *nul = std::memchr(block.data() + keyBegin, '\0', node.end - keyBegin);
    if (nul == nullptr)
        return std::nullopt;
    const auto keyEnd = static_cast<std::size_t>(static_cast<const unsigned char *>(nul)
                                                 - block.data());
    node.key = std::string_view(reinterpret_cast<const char *>(block.data()) + keyBegin,
                                keyEnd - keyBegin);
    // For a node at 0 with the key "Ab", the key starts at 6, its NUL is at 8 and the value begins
    // at AlignUp(9) = 12. With a value length of 5 the value ends at 17 and children start at 20.
    node.valueBegin = AlignUp(keyEnd + 1);
    if (node.valueBegin > node.end || node.valueLength > node.end - node.valueBegin)
        return std::nullopt;
    // A node may end right after its value without padding; the clamp then makes the range of
    // children empty.
    node.childrenBegin = std::min(AlignUp(node.valueBegin + node.valueLength), node.end);
    return node;
}

// Children follow one another at 4-byte boundaries, and the first match wins. A malformed child
// ends the search, since its length is needed to find the next one.
std::optional<Node> FindChild(const std::vector<unsigned char> &block, const Node &parent,
                              std::string_view key)
{
    std::size_t at = parent.childrenBegin;
    while (at < parent.end) {
        const auto child = ParseNode(block, at, parent.end);
        if (!child)
            return std::nullopt;
        if (platform::EqualsIgnoringAsciiCase(child->key, key))
            return child;
        at = AlignUp(child->end);
    }
    return std::nullopt;
}

} // namespace

// 0 stands for every failure as well as for an empty section.
std::uint32_t GetVersionBlockSize(const std::string &path)
{
    CFileReader file(path);
    if (!file.IsOpen())
        return 0;
    const auto section = FindVersionSection(file);
    if (!section || section->size > kMaxBlockSize)
        return 0;
    return static_cast<std::uint32_t>(section->size);
}

// expectedSize is the result of GetVersionBlockSize. The file may have been replaced since, so a
// section of another size is refused. If only the final read fails, block has already been
// resized.
bool ReadVersionBlock(const std::string &path, std::uint32_t expectedSize,
                      std::vector<unsigned char> &block)
{
    CFileReader file(path);
    if (!file.IsOpen())
        return false;
    const auto section = FindVersionSection(file);
    if (!section || section->size != expectedSize || expectedSize == 0)
        return false;
    block.resize(expectedSize);
    return file.Read(section->offset, block.data(), expectedSize);
}

// Walks down from the root, one key per part between backslashes. Empty parts are skipped: "\A\B"
// gives "", then A below the root, then B below A, while "\" or an empty string gives the root
// itself. The value points into block and lives no longer than its contents. A node without a
// value still returns true, with length 0.
bool QueryVersionValue(const std::vector<unsigned char> &block, const std::string &subBlock,
                       const unsigned char *&value, std::uint32_t &length)
{
    value = nullptr;
    length = 0;
    auto node = ParseNode(block, 0, block.size());
    std::string_view rest(subBlock);
    while (node && !rest.empty()) {
        const std::size_t separator = rest.find('\\');
        const std::string_view key = rest.substr(0, separator);
        rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
        if (!key.empty())
            node = FindChild(block, *node, key);
    }
    if (!node)
        return false;
    value = block.data() + node->valueBegin;
    length = node->valueLength;
    return true;
}

} // namespace platform
