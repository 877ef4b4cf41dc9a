#pragma once
// A pattern as callers use it: compiled when constructed, then matched and
// its groups read.
#include "regex/RegProgram.h"

#include <memory>
#include <string>

class CRegPattern
{
public:
    CRegPattern(const char *pattern, bool ignoreCase);
    ~CRegPattern();
    CRegPattern(const CRegPattern &) = delete;
    CRegPattern &operator=(const CRegPattern &) = delete;

    // True when the pattern matches somewhere in the subject. The groups
    // point into the subject, which must stay unchanged until they are read.
    bool Match(const char *subject);
    bool Match(const std::string &subject);
    // A temporary would be gone before its groups could be read.
    bool Match(std::string &&subject) = delete;

    // Length of what group n (0 to 9) matched, 0 when it took no part, -1
    // without a compiled record or for a group number outside 0 to 9.
    int GetGroupLength(int n);
    // The text that group n matched; empty when it took no part.
    std::string GetGroup(int n);

    // The pattern's own error text of the last call.
    const std::string &GetError() const;
    // The compiled record, or nullptr when it could not be created.
    const CRegProgram *GetProgram() const;

private:
    void ClearErrors();
    bool HasRecord();

    std::string m_strError;
    std::unique_ptr<CRegProgram> m_pProgram;
};
