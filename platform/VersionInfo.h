#pragma once
// Version information of a library file, read from the file itself (the
// library is never loaded or run).
//
// A library carries its version block in an ELF section named ".versioninfo".
// The block is a tree of nodes; every node is, little-endian and 4-byte
// aligned from the start of the block:
//
//   u16 length        the whole node with its children, in bytes
//   u16 valueLength   bytes of the value (texts: characters with their NUL)
//   u16 type          0 binary, 1 text
//   key               NUL-terminated 8-bit text, then padding to 4
//   value             valueLength bytes, then padding to 4
//   children          nodes, up to the end of length
//
// The root is "VS_VERSION_INFO"; below it "StringFileInfo" holds one string
// table per translation (key: language and character set as eight hexadecimal
// digits, such as "040904E4") whose children are the key/value texts, and
// "VarFileInfo" holds "Translation": pairs of u16 language, u16 character set.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Size of the file's version block, 0 when the file has none (also when it is
// not a readable ELF file or the block is larger than a version block can be).
std::uint32_t GetVersionBlockSize(const std::string &path);

// Reads the version block; false when there is none or its size differs from
// expectedSize (the file changed in between).
[[nodiscard]] bool ReadVersionBlock(const std::string &path, std::uint32_t expectedSize,
                                    std::vector<unsigned char> &block);

// Looks up a node by its path of keys, such as "\VarFileInfo\Translation" or
// "\StringFileInfo\040904E4\FileVersion" (keys compared without regard to
// ASCII case). On success value points into block and length is the node's
// value length; a malformed block or a missing key gives false and length 0.
[[nodiscard]] bool QueryVersionValue(const std::vector<unsigned char> &block,
                                     const std::string &subBlock, const unsigned char *&value,
                                     std::uint32_t &length);

} // namespace platform
