#pragma once
// Builds the version block that the simulated libraries carry in their
// ".versioninfo" section (the layout is described in platform/VersionInfo.h).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixsim {

struct VersionNode
{
    std::string key;
    bool isText = false;
    std::vector<unsigned char> value; // texts: the characters with their NUL
    std::vector<VersionNode> children;

    static VersionNode Text(std::string key, const std::string &text);
    static VersionNode Binary(std::string key, std::vector<unsigned char> value);
    static VersionNode Branch(std::string key, std::vector<VersionNode> children);
};

struct StringTable
{
    std::string translation; // eight hexadecimal digits, such as "040904E4"
    std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionDescription
{
    std::uint16_t fileVersion[4] = {0, 0, 0, 0};
    // Pairs of language and character set, as "\VarFileInfo\Translation" lists them.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
    std::vector<StringTable> tables;
};

// The tree of a usual version block: VS_VERSION_INFO with its fixed file
// information, StringFileInfo and VarFileInfo.
VersionNode MakeVersionTree(const VersionDescription &description);

// Serialises a tree; throws std::length_error when a node outgrows 16 bits.
std::vector<unsigned char> SerializeVersionTree(const VersionNode &root);

} // namespace fixsim
