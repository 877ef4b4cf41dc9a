#pragma once
// The node format of a compiled program and the accessors over it.
//
// A program is a byte array: the check byte, then nodes. Each node is an
// opcode byte, a signed 16-bit next link stored low byte first, and an
// operand that begins 3 bytes after the node. A link of 0 means "no next
// node"; a Back node's link points that many bytes backwards, every other
// node's link forwards.
#include "regex/RegErrorHandler.h"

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

    static int OpcodeOf(const char *node);
    static int LinkOf(const char *node);
    static const char *OperandOf(const char *node);
    static char *OperandOf(char *node);
    // nullptr when the link is 0.
    static const char *NextNode(const char *node);
    static char *NextNode(char *node);

    static bool IsOpen(int opcode);
    static bool IsClose(int opcode);
};
