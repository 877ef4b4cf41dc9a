#pragma once
// The emitting pass: parses the pattern again and writes the program into a
// buffer of the size that the sizing pass counted.
#include "regex/RegCompilerBase.h"

class CRegCompiler final : public CRegCompilerBase
{
public:
    // Writes the check byte at once.
    CRegCompiler(const char *pattern, char *buffer, int size);

    // Bytes written so far.
    int GetEmittedSize() const;
    // True when the parse wanted more room than the buffer has; nothing was
    // written past its end.
    bool Overflowed() const;

protected:
    void EmitByte(char c) override;
    char *EmitNode(int opcode) override;
    void InsertNode(int opcode, char *operand) override;
    void SetTail(char *node, const char *target) override;
    void SetOperandTail(char *node, const char *target) override;

private:
    bool Reserve(int bytes);

    char *m_pEmit;
    char *m_pBuffer;
    char *m_pBufferEnd;
    bool m_bOverflow = false;
    // Returned by EmitNode once the buffer is full, so the parse can finish
    // without touching memory it does not own.
    char m_spareNode[NodeHeaderSize] = {static_cast<char>(Nothing), 0, 0};
};
