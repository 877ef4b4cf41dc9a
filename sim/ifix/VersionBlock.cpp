/*
 * Builds a tree of version nodes from a description and flattens it into the bytes of a version
 * block. MakeVersionTree assembles the tree with the Text, Binary and Branch factories;
 * SerializeVersionTree then walks it depth first, appending to a single buffer. That buffer starts
 * empty, so padding its size to a multiple of four aligns each node relative to the block's start.
 */
#include "sim/ifix/VersionBlock.h"

#include <stdexcept>

namespace fixsim {
namespace {

void PutU16(std::vector<unsigned char> &out, std::size_t at, std::uint32_t value)
{
    // Lengths are stored in 16 bits; throwing here keeps a larger one from being cut to its low
    // half.
    if (value > 0xFFFF)
        throw std::length_error("version block node larger than 65535 bytes");
    out[at] = static_cast<unsigned char>(value & 0xFF);
    out[at + 1] = static_cast<unsigned char>(value >> 8);
}

void PadTo4(std::vector<unsigned char> &out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

void AppendU32(std::vector<unsigned char> &out, std::uint32_t value)
{
    // Least significant byte first: 0xFEEF04BD becomes BD 04 EF FE.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void Serialize(const VersionNode &node, std::vector<unsigned char> &out)
{
    // Padding goes in before begin is taken, so it counts towards the parent's length but not this
    // node's.
    PadTo4(out);
    const std::size_t begin = out.size();
    // Room for three 16-bit words: total length, value length and type. The total is known only
    // after the children are written.
    out.resize(begin + 6, 0);
    PutU16(out, begin + 2, static_cast<std::uint32_t>(node.value.size()));
    PutU16(out, begin + 4, node.isText ? 1 : 0);
    out.insert(out.end(), node.key.begin(), node.key.end());
    out.push_back(0);
    // With the key "Translation", header, key and NUL take 6 + 11 + 1 = 18 bytes, so the value
    // starts at offset 20.
    PadTo4(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const VersionNode &child : node.children)
        Serialize(child, out);
    // The length is patched through an index, since appending may have moved the buffer. Padding
    // before the next sibling is not included.
    PutU16(out, begin, static_cast<std::uint32_t>(out.size() - begin));
}

} // namespace

VersionNode VersionNode::Text(std::string key, const std::string &text)
{
    VersionNode node;
    node.key = std::move(key);
    node.isText = true;
    node.value.assign(text.begin(), text.end());
    node.value.push_back(0);
    return node;
}

VersionNode VersionNode::Binary(std::string key, std::vector<unsigned char> value)
{
    VersionNode node;
    node.key = std::move(key);
    node.value = std::move(value);
    return node;
}

VersionNode VersionNode::Branch(std::string key, std::vector<VersionNode> children)
{
    VersionNode node;
    node.key = std::move(key);
    // A branch is marked as text although its value stays empty, so it is written with type 1 and
    // value length 0.
    node.isText = true;
    node.children = std::move(children);
    return node;
}

VersionNode MakeVersionTree(const VersionDescription &description)
{
    const std::uint16_t *v = description.fileVersion;
    const std::uint32_t versionHigh = (static_cast<std::uint32_t>(v[0]) << 16) | v[1];
    const std::uint32_t versionLow = (static_cast<std::uint32_t>(v[2]) << 16) | v[3];
    std::vector<unsigned char> fixed;
    // Thirteen words, 52 bytes in all. The version pair appears twice, first as file version and
    // then as product version.
    for (std::uint32_t word : {0xFEEF04BDu, 0x00010000u, versionHigh, versionLow, versionHigh,
                               versionLow, 0x3Fu, 0u, 0x4u, 0x2u, 0u, 0u, 0u})
        AppendU32(fixed, word);

    std::vector<VersionNode> tables;
    for (const StringTable &table : description.tables) {
        std::vector<VersionNode> strings;
        for (const auto &[key, text] : table.strings)
            strings.push_back(VersionNode::Text(key, text));
        tables.push_back(VersionNode::Branch(table.translation, std::move(strings)));
    }
    std::vector<unsigned char> translations;
    for (const auto &[language, charset] : description.translations) {
        // Language 0x0409 with character set 0x04E4 is stored as 09 04 E4 04.
        translations.push_back(static_cast<unsigned char>(language & 0xFF));
        translations.push_back(static_cast<unsigned char>(language >> 8));
        translations.push_back(static_cast<unsigned char>(charset & 0xFF));
        translations.push_back(static_cast<unsigned char>(charset >> 8));
    }

    VersionNode root = VersionNode::Binary("VS_VERSION_INFO", std::move(fixed));
    root.children.push_back(VersionNode::Branch("StringFileInfo", std::move(tables)));
    root.children.push_back(VersionNode::Branch(
        "VarFileInfo", {VersionNode::Binary("Translation", std::move(translations))}));
    return root;
}

std::vector<unsigned char> SerializeVersionTree(const VersionNode &root)
{
    std::vector<unsigned char> out;
    Serialize(root, out);
    return out;
}

} // namespace fixsim
