#include "regex/RegValidator.h"

namespace {

// Far beyond any program that can be built; keeps the count from wrapping
// on a huge pattern.
constexpr int kSizeCeiling = 1 << 30;

} // namespace

CRegValidator::CRegValidator(const char *pattern)
    : CRegCompilerBase(pattern)
{
    EmitByte(static_cast<char>(CheckByte));
}

int CRegValidator::GetSize() const
{
    return m_nSize;
}

void CRegValidator::Count(int bytes)
{
    m_nSize = m_nSize < kSizeCeiling - bytes ? m_nSize + bytes : kSizeCeiling;
}

void CRegValidator::EmitByte(char)
{
    Count(1);
}

char *CRegValidator::EmitNode(int)
{
    Count(NodeHeaderSize);
    return m_dummyNode;
}

void CRegValidator::InsertNode(int, char *)
{
    Count(NodeHeaderSize);
}

void CRegValidator::SetTail(char *, const char *)
{
}

void CRegValidator::SetOperandTail(char *, const char *)
{
}
