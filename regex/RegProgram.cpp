/*
 * Turns a pattern into program bytes and searches subjects with them. Compile runs two passes over
 * the same text: the validator checks and measures it, then the compiler writes into a buffer of
 * exactly that size. FindStartInformation then reads the finished bytes for hints that let Execute
 * pass over start positions or reject a subject outright. Execute hands each remaining start to a
 * single CRegMatcher, which writes the group positions back into this object.
 */
#include "regex/RegProgram.h"

#include "regex/RegCompiler.h"
#include "regex/RegMatcher.h"
#include "regex/RegValidator.h"

#include <cstring>
#include <string>

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ToUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ToLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every letter outside a set becomes the set of its two cases; letters inside
// a set keep their case. Only ASCII letters are rewritten, so the bytes of a
// multi-byte character are never split into sets.
std::string RewriteForIgnoreCase(const char *pattern)
{
    std::string rewritten;
    // A letter grows to four characters, as "ab" becomes the 8 of "[Aa][Bb]", so even a pattern of
    // letters alone fits without regrowth.
    rewritten.reserve(4 * std::strlen(pattern) + 1);
    bool insideSet = false;
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (*p == '[')
            insideSet = true;
        else if (*p == ']')
            insideSet = false;
        if (!insideSet && IsAsciiLetter(*p)) {
            rewritten += '[';
            rewritten += ToUpper(*p);
            rewritten += ToLower(*p);
            rewritten += ']';
        } else {
            rewritten += *p;
        }
    }
    return rewritten;
}

} // namespace

CRegProgram::CRegProgram(const char *pattern, bool ignoreCase)
{
    // A null pattern skips the rewrite, which would read through it, and is reported by Compile.
    // The rewritten text is a temporary that ends with the call, so nothing Compile keeps may
    // point into it.
    if (ignoreCase && pattern != nullptr)
        m_bCompiled = Compile(RewriteForIgnoreCase(pattern).c_str());
    else
        m_bCompiled = Compile(pattern);
}

CRegProgram::~CRegProgram() = default;

bool CRegProgram::Compile(const char *pattern)
{
    if (pattern == nullptr) {
        SetError(NullPattern);
        return false;
    }

    int flags = 0;
    CRegValidator validator(pattern);
    if (validator.ParseAlternation(false, flags) == nullptr) {
        SetErrorText(validator.GetError());
        return false;
    }
    // The largest size that passes is 32766, which keeps the distance between two nodes within a
    // signed 16-bit link.
    if (validator.GetSize() >= SizeLimit) {
        SetError(ProgramTooBig);
        return false;
    }

    // From here on a failure leaves size and buffer in place; m_bCompiled staying false is what
    // makes Execute refuse them.
    m_nSize = validator.GetSize();
    m_pProgram = std::make_unique<char[]>(static_cast<std::size_t>(m_nSize));
    CRegCompiler compiler(pattern, m_pProgram.get(), m_nSize);
    if (compiler.ParseAlternation(false, flags) == nullptr) {
        SetErrorText(compiler.GetError());
        return false;
    }
    // Both passes parse the same text, so this only guards against a parser
    // that one day counts and emits differently.
    if (compiler.Overflowed() || compiler.GetEmittedSize() != m_nSize) {
        SetError(CorruptedProgram);
        return false;
    }

    FindStartInformation(flags);
    return true;
}

void CRegProgram::FindStartInformation(int flags)
{
    // Byte 0 holds the check byte, so the first node starts at 1.
    const char *first = m_pProgram.get() + 1;
    const char *next = NextNode(first);
    if (next == nullptr || OpcodeOf(next) != End)
        return; // more than one top-level alternative
    const char *scan = OperandOf(first);
    if (OpcodeOf(scan) == Exactly)
        m_cStart = *OperandOf(scan);
    else if (OpcodeOf(scan) == LineStart)
        m_bAnchored = true;

    // Only worth a search of the whole subject when the pattern begins with a
    // repetition; otherwise the first node already rejects a start position
    // quickly.
    if (!(flags & CRegCompilerBase::StartsWithRepeat))
        return;
    std::size_t longest = 0;
    // Follows links only and does not enter operands, so a literal inside an alternative or under
    // a repetition is not taken as required. Of two equally long literals the later one stays. The
    // pointer leads into m_pProgram, so that buffer must not be replaced while it is in use.
    for (const char *node = scan; node != nullptr; node = NextNode(node)) {
        if (OpcodeOf(node) != Exactly)
            continue;
        const std::size_t length = std::strlen(OperandOf(node));
        if (length >= longest) {
            m_pMust = OperandOf(node);
            longest = length;
        }
    }
}

bool CRegProgram::Execute(const char *subject)
{
    return Execute(subject, CRegMatchLimits());
}

bool CRegProgram::Execute(const char *subject, const CRegMatchLimits &limits)
{
    // Positions left from an earlier subject could point into freed text.
    ClearGroups();
    m_nTries = 0;
    if (subject == nullptr) {
        SetError(NullSubject);
        return false;
    }
    if (!m_bCompiled || !m_pProgram || m_nSize < 1) {
        SetError(NullRecord);
        return false;
    }
    if (static_cast<unsigned char>(m_pProgram[0]) != CheckByte) {
        SetError(CorruptedProgram);
        return false;
    }
    // Ends the search before any start is tried, so the try count stays 0.
    if (m_pMust != nullptr && std::strstr(subject, m_pMust) == nullptr)
        return false;

    // One matcher serves all starts, so its step count and remembered failures carry over from one
    // try to the next, and the limits bound the whole search.
    CRegMatcher matcher(*this, subject, limits);
    bool matched = false;
    const char *position = subject;
    for (;;) {
        ++m_nTries;
        if (matcher.TryAt(position)) {
            matched = true;
            break;
        }
        // Tested after the try, so the terminating NUL is itself tried as a start, where an empty
        // match can still succeed, and position + 1 cannot run past it.
        if (m_bAnchored || matcher.GaveUp() || *position == '\0')
            break;
        // The first try is made at the subject's start whatever its character. With start
        // character 'a' and subject "xaba", failing tries are made at 0, 1 and 3, then strchr
        // finds no more.
        position = m_cStart != '\0' ? std::strchr(position + 1, m_cStart) : position + 1;
        if (position == nullptr)
            break;
    }
    if (matcher.GaveUp())
        SetErrorText(matcher.GetError());
    return matched;
}

void CRegProgram::ClearGroups()
{
    for (int n = 0; n < GroupCount; ++n) {
        m_pGroupStart[n] = nullptr;
        m_pGroupEnd[n] = nullptr;
    }
}

bool CRegProgram::IsCompiled() const
{
    return m_bCompiled;
}

int CRegProgram::GetSize() const
{
    return m_nSize;
}

const char *CRegProgram::GetProgram() const
{
    return m_pProgram.get();
}

char CRegProgram::GetStartChar() const
{
    return m_cStart;
}

bool CRegProgram::IsAnchored() const
{
    return m_bAnchored;
}

const char *CRegProgram::GetMust() const
{
    return m_pMust;
}

const char *CRegProgram::GetGroupStart(int n) const
{
    return n >= 0 && n < GroupCount ? m_pGroupStart[n] : nullptr;
}

const char *CRegProgram::GetGroupEnd(int n) const
{
    return n >= 0 && n < GroupCount ? m_pGroupEnd[n] : nullptr;
}

int CRegProgram::GetTryCount() const
{
    return m_nTries;
}
