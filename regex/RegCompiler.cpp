/*
 * Writes the node program into the caller's buffer while the base class parses the pattern. A node
 * starts with an opcode byte and a two-byte link, which stays 0 until SetTail fills it in. Once
 * room runs out, a flag that is never reset stops all writing and linking, so the result counts
 * only if Overflowed is false.
 */
#include "regex/RegCompiler.h"

#include <cstdint>
#include <cstring>

namespace {

void WriteLink(char *node, std::ptrdiff_t offset)
{
    // 300 is 0x012C, stored as 0x2C, then 0x01.
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(offset));
    node[1] = static_cast<char>(value & 0xFF);
    node[2] = static_cast<char>(value >> 8);
}

} // namespace

CRegCompiler::CRegCompiler(const char *pattern, char *buffer, int size)
    : CRegCompilerBase(pattern)
    , m_pEmit(buffer)
    , m_pBuffer(buffer)
    , m_pBufferEnd(buffer + (size > 0 ? size : 0))
{
    EmitByte(static_cast<char>(CheckByte));
}

int CRegCompiler::GetEmittedSize() const
{
    return static_cast<int>(m_pEmit - m_pBuffer);
}

bool CRegCompiler::Overflowed() const
{
    return m_bOverflow;
}

bool CRegCompiler::Reserve(int bytes)
{
    if (!m_bOverflow && m_pBufferEnd - m_pEmit < bytes)
        m_bOverflow = true;
    return !m_bOverflow;
}

void CRegCompiler::EmitByte(char c)
{
    if (Reserve(1))
        *m_pEmit++ = c;
}

char *CRegCompiler::EmitNode(int opcode)
{
    if (!Reserve(NodeHeaderSize))
        return m_spareNode;
    char *node = m_pEmit;
    node[0] = static_cast<char>(opcode);
    node[1] = 0;
    node[2] = 0;
    m_pEmit += NodeHeaderSize;
    return node;
}

// Links are relative, so those inside the moved operand still hold; afterwards the operand pointer
// addresses the new node.
void CRegCompiler::InsertNode(int opcode, char *operand)
{
    if (!Reserve(NodeHeaderSize))
        return;
    std::memmove(operand + NodeHeaderSize, operand, static_cast<std::size_t>(m_pEmit - operand));
    m_pEmit += NodeHeaderSize;
    operand[0] = static_cast<char>(opcode);
    operand[1] = 0;
    operand[2] = 0;
}

void CRegCompiler::SetTail(char *node, const char *target)
{
    if (m_bOverflow)
        return;
    char *last = node;
    for (char *next = NextNode(last); next != nullptr; next = NextNode(last))
        last = next;
    // Back stores its distance backwards, so the stored number is positive in both directions.
    WriteLink(last, OpcodeOf(last) == Back ? last - target : target - last);
}

void CRegCompiler::SetOperandTail(char *node, const char *target)
{
    if (m_bOverflow || OpcodeOf(node) != Branch)
        return;
    SetTail(OperandOf(node), target);
}
