/*
 * Reads the node layout that compiled programs share: an opcode byte, a two-byte link with the low
 * byte first, then the operand. Nothing here checks bounds, so callers must know that the node
 * lies inside the program.
 */
#include "regex/RegProgramAccessor.h"

#include <cstdint>

int CRegProgramAccessor::OpcodeOf(const char *node)
{
    return static_cast<unsigned char>(node[0]);
}

int CRegProgramAccessor::LinkOf(const char *node)
{
    const auto low = static_cast<unsigned char>(node[1]);
    const auto high = static_cast<unsigned char>(node[2]);
    // Bytes 0x2C and 0x01 give 300. Without the unsigned casts a low byte of 0x80 or more could
    // turn negative and overwrite the high byte.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

const char *CRegProgramAccessor::OperandOf(const char *node)
{
    return node + NodeHeaderSize;
}

char *CRegProgramAccessor::OperandOf(char *node)
{
    return node + NodeHeaderSize;
}

const char *CRegProgramAccessor::NextNode(const char *node)
{
    const int link = LinkOf(node);
    if (link == 0)
        return nullptr;
    // Links hold a distance, and a Back node's counts towards the start: link 5 at offset 20 leads
    // to 15.
    return OpcodeOf(node) == Back ? node - link : node + link;
}

char *CRegProgramAccessor::NextNode(char *node)
{
    return const_cast<char *>(NextNode(static_cast<const char *>(node)));
}

bool CRegProgramAccessor::IsOpen(int opcode)
{
    // Open itself is excluded, as group 0 has no marks; Open + 3 belongs to group 3.
    return opcode > Open && opcode <= Open + 9;
}

bool CRegProgramAccessor::IsClose(int opcode)
{
    return opcode > Close && opcode <= Close + 9;
}
