#pragma once
// The node format of a compiled program and the accessors over it.
//
// A program is a byte array: the check byte, then nodes. Each node is an
// opcode byte, a signed 16-bit next link stored low byte first, and an
// operand that begins 3 bytes after the node. A link of 0 means "no next
// node"; a Back node's link points that many bytes backwards, every other
// node's link forwards.
//
// The accessors are defined here, not in a source file of their own: the
// matcher calls them at every node it visits, and only inlined do they cost
// next to nothing.
#include "regex/RegErrorHandler.h"

#include <cstdint>

class CRegProgramAccessor : public CRegErrorHandler
{
public:
    // The first byte of every program; the matcher refuses any other.
    static constexpr unsigned char CheckByte = 0x9C;
    // Bytes of opcode and link in front of every operand.
    static constexpr int NodeHeaderSize = 3;

    enum Opcode : unsigned char {
        End = 0,
        LineStart = 1,
        LineEnd = 2,
        Any = 3,
        AnyOf = 4,
        AnyBut = 5,
        Branch = 6,
        Back = 7,
        Exactly = 8,
        Nothing = 9,
        Star = 10,
        Plus = 11,
        WordStart = 12,
        WordEnd = 13,
        // Open n is Open + n and Close n is Close + n, for groups 1 to 9.
        Open = 20,
        Close = 30,
    };

    static int OpcodeOf(const char *node)
    {
        return static_cast<unsigned char>(node[0]);
    }

    static int LinkOf(const char *node)
    {
        const auto low = static_cast<unsigned char>(node[1]);
        const auto high = static_cast<unsigned char>(node[2]);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    }

    static const char *OperandOf(const char *node)
    {
        return node + NodeHeaderSize;
    }

    static char *OperandOf(char *node)
    {
        return node + NodeHeaderSize;
    }

    // nullptr when the link is 0.
    static const char *NextNode(const char *node)
    {
        const int link = LinkOf(node);
        if (link == 0)
            return nullptr;
        return OpcodeOf(node) == Back ? node - link : node + link;
    }

    static char *NextNode(char *node)
    {
        return const_cast<char *>(NextNode(static_cast<const char *>(node)));
    }

    static bool IsOpen(int opcode)
    {
        return opcode > Open && opcode <= Open + 9;
    }

    static bool IsClose(int opcode)
    {
        return opcode > Close && opcode <= Close + 9;
    }
};
