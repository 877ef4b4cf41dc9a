#pragma once
// The sizing pass: parses the pattern and only counts the bytes that the
// emitting pass will write, so the program is allocated once and exactly.
#include "regex/RegCompilerBase.h"

class CRegValidator final : public CRegCompilerBase
{
public:
    explicit CRegValidator(const char *pattern);

    int GetSize() const;

protected:
    void EmitByte(char c) override;
    char *EmitNode(int opcode) override;
    void InsertNode(int opcode, char *operand) override;
    void SetTail(char *node, const char *target) override;
    void SetOperandTail(char *node, const char *target) override;

private:
    void Count(int bytes);

    int m_nSize = 0;
    // Handed out for every node: its link is 0, so walks over a chain stop at
    // once in this pass.
    char m_dummyNode[NodeHeaderSize] = {static_cast<char>(Nothing), 0, 0};
};
