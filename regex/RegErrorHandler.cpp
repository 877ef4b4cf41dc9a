/*
 * Keeps the current error as text, not as a code, and an empty text means that there is none.
 * Setting an error replaces the previous one. Codes become text through a linear search of a fixed
 * table.
 */
#include "regex/RegErrorHandler.h"

namespace {

struct RegErrorEntry
{
    int code;
    const char *message;
};

// Ends with the pair 0, "Unknown error", which answers every code not listed.
constexpr RegErrorEntry kErrorTable[] = {
    {1, "NULL argument to regexec"},
    {2, "corrupted regexp"},
    {3, "regexp corruption"},
    {4, "corrupted pointers"},
    {5, "internal error: bad call of regrepeat"},
    {6, "corrupted opcode"},
    {7, "NULL parm to regsub"},
    {8, "damaged regexp fed to regsub"},
    {9, "damaged match string"},
    {10, "NULL argument to regcomp"},
    {11, "regexp too big"},
    {12, "too many ()"},
    {13, "unterminated ()"},
    {14, "unmatched ()"},
    {15, "internal error: junk on end"},
    {16, "*+ operand could be empty"},
    {17, "nested *?+"},
    {18, "invalid [] range"},
    {19, "unmatched []"},
    {20, "internal error: \\0|) unexpected"},
    {21, "?+* follows nothing"},
    {22, "trailing \\"},
    {23, "internal error: strcspn 0"},
    {24, "NULL regexp"},
    {25, "internal error: recursion too deep"},
    {26, "internal error: too much backtracking"},
    {0, "Unknown error"},
};

} // namespace

const char *CRegErrorHandler::LookUpError(int code)
{
    const RegErrorEntry *entry = kErrorTable;
    // Code 0 stops the search, so the table needs no order but its last entry must stay last; 99
    // runs through to it.
    while (entry->code != 0 && entry->code != code)
        ++entry;
    // Points to a string literal, so the caller may keep it and must not free it.
    return entry->message;
}

void CRegErrorHandler::SetError(int code)
{
    m_strError = LookUpError(code);
}

// An empty text leaves HasError false, as ClearError does.
void CRegErrorHandler::SetErrorText(const std::string &text)
{
    m_strError = text;
}

void CRegErrorHandler::ClearError()
{
    m_strError.clear();
}

const std::string &CRegErrorHandler::GetError() const
{
    return m_strError;
}

bool CRegErrorHandler::HasError() const
{
    return !m_strError.empty();
}
