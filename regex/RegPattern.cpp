/*
 * Owns one compiled record and guards access to it: Match and GetGroupLength first clear the old
 * error texts, then stop at HasRecord if there is no record, and only then use it. The string
 * overload and GetGroup go through these two. The record keeps the groups of one search only, so
 * they must be read before the next Match replaces them.
 */
#include "regex/RegPattern.h"

#include <new>

CRegPattern::CRegPattern(const char *pattern, bool ignoreCase)
{
    // Without memory there is no record; every call then reports that.
    try {
        m_pProgram = std::make_unique<CRegProgram>(pattern, ignoreCase);
    } catch (const std::bad_alloc &) {
        m_pProgram.reset();
    }
}

CRegPattern::~CRegPattern() = default;

void CRegPattern::ClearErrors()
{
    m_strError.clear();
    if (m_pProgram)
        m_pProgram->ClearError();
}

bool CRegPattern::HasRecord()
{
    if (m_pProgram)
        return true;
    m_strError = CRegErrorHandler::LookUpError(CRegErrorHandler::NullRecord);
    return false;
}

bool CRegPattern::Match(const char *subject)
{
    ClearErrors();
    if (!HasRecord())
        return false;
    try {
        return m_pProgram->Execute(subject);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool CRegPattern::Match(const std::string &subject)
{
    return Match(subject.c_str());
}

int CRegPattern::GetGroupLength(int n)
{
    // Wipes the record's error as well, so an error left by Match must be read before any group is
    // asked for.
    ClearErrors();
    if (!HasRecord())
        return -1;
    if (n < 0 || n >= CRegProgram::GroupCount)
        return -1;
    const char *start = m_pProgram->GetGroupStart(n);
    const char *end = m_pProgram->GetGroupEnd(n);
    if (start == nullptr || end == nullptr || end < start)
        return 0;
    return static_cast<int>(end - start);
}

std::string CRegPattern::GetGroup(int n)
{
    // Both -1 and 0 end as an empty string, so past this check the start pointer is not null.
    const int length = GetGroupLength(n);
    if (length <= 0)
        return std::string();
    return std::string(m_pProgram->GetGroupStart(n), static_cast<std::size_t>(length));
}

const std::string &CRegPattern::GetError() const
{
    return m_strError;
}

const CRegProgram *CRegPattern::GetProgram() const
{
    return m_pProgram.get();
}
