#pragma once
// A compiled pattern: the program bytes, what the compile found out about
// where a match can start, and the group positions of the last match.
#include "regex/RegMatchLimits.h"
#include "regex/RegProgramAccessor.h"

#include <memory>

class CRegProgram : public CRegProgramAccessor
{
public:
    // Group 0 is the whole match, groups 1 to 9 the parenthesised ones.
    static constexpr int GroupCount = 10;
    // Links are signed 16-bit numbers, so a program must stay below this.
    static constexpr int SizeLimit = 32767;

    // Compiles at once; with ignoreCase every letter outside a set is
    // compiled as a set of its two cases.
    CRegProgram(const char *pattern, bool ignoreCase);
    ~CRegProgram();
    CRegProgram(const CRegProgram &) = delete;
    CRegProgram &operator=(const CRegProgram &) = delete;

    // Searches the subject for the leftmost match. The group positions point
    // into the subject, which must outlive their use.
    bool Execute(const char *subject);
    bool Execute(const char *subject, const CRegMatchLimits &limits);

    bool IsCompiled() const;
    int GetSize() const;
    // The program bytes (GetSize() of them), or nullptr.
    const char *GetProgram() const;
    // The first character every match begins with, or 0.
    char GetStartChar() const;
    bool IsAnchored() const;
    // A text every match contains, inside the program; nullptr for none.
    const char *GetMust() const;
    // Positions of group n (0 to 9) in the last subject; nullptr when the
    // group took no part or n is out of range.
    const char *GetGroupStart(int n) const;
    const char *GetGroupEnd(int n) const;
    // Start positions that the last Execute tried.
    int GetTryCount() const;

protected:
    bool Compile(const char *pattern);

    int m_nSize = 0;
    const char *m_pGroupStart[GroupCount] = {};
    const char *m_pGroupEnd[GroupCount] = {};
    char m_cStart = 0;
    bool m_bAnchored = false;
    const char *m_pMust = nullptr;
    std::unique_ptr<char[]> m_pProgram;
    bool m_bCompiled = false;
    int m_nTries = 0;

private:
    friend class CRegMatcher;

    void FindStartInformation(int flags);
    void ClearGroups();
};
