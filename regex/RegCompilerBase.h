#pragma once
// The pattern parser shared by the sizing pass and the emitting pass. It
// touches the program only through the five operations below, so the same
// parse either counts bytes or writes them.
#include "regex/RegProgramAccessor.h"

class CRegCompilerBase : public CRegProgramAccessor
{
public:
    // What the parser knows about each construct it has emitted.
    enum ParseFlag {
        HasWidth = 1,         // always consumes at least one character
        Simple = 2,           // one node that consumes exactly one character
        StartsWithRepeat = 4, // begins with a * or + repetition
    };

    CRegCompilerBase(const CRegCompilerBase &) = delete;
    CRegCompilerBase &operator=(const CRegCompilerBase &) = delete;

    // Parses the whole pattern (group false) or one group after its '('.
    // Returns the first node, or nullptr with the error text set.
    char *ParseAlternation(bool group, int &flags);

protected:
    explicit CRegCompilerBase(const char *pattern);
    ~CRegCompilerBase() = default;

    virtual void EmitByte(char c) = 0;
    virtual char *EmitNode(int opcode) = 0;
    // Puts a new node where the operand began; the operand moves behind it.
    virtual void InsertNode(int opcode, char *operand) = 0;
    // Links the last node of the chain that starts at node to target.
    virtual void SetTail(char *node, const char *target) = 0;
    // SetTail on the operand of node when node is a Branch.
    virtual void SetOperandTail(char *node, const char *target) = 0;

private:
    char *ParseBranch(int &flags);
    char *ParsePiece(int &flags);
    char *ParseAtom(int &flags);
    char *ParseSet(int &flags);
    char *ParseLiteralRun(const char *characterStart, char character, int &flags);

    const char *m_pParse;
    int m_nNextGroup = 1;
};
