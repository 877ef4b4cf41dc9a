// Random patterns are compiled, and random subjects matched against them and
// against the event pattern. Besides the sanitizers' checks, every result is
// checked for consistency, the failure memo must never change a result, and
// the look past group marks must give what the plain walk gives, bounds
// included.
#include "regex/RegMatchLimits.h"
#include "regex/RegPattern.h"
#include "regex/RegProgram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const kEventPattern = R"(\[CallSigned\(\"(.*)\",\"(.*)\",\"(.*)\"\)\])";

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Smaller than the defaults: a sanitized step is slow, and a hopeless
// search only has to end, not to end late.
CRegMatchLimits FuzzLimits()
{
    CRegMatchLimits limits;
    limits.nStepBase = 200'000;
    limits.nStepsPerChar = 16;
    return limits;
}

void CheckCompiled(const CRegProgram &program)
{
    if (!program.IsCompiled()) {
        Require(!program.GetError().empty());
        return;
    }
    const int size = program.GetSize();
    const char *bytes = program.GetProgram();
    Require(size >= 10 && size < CRegProgram::SizeLimit);
    Require(static_cast<unsigned char>(bytes[0]) == CRegProgram::CheckByte);
    // The End node closes every program.
    Require(bytes[size - 3] == 0 && bytes[size - 2] == 0 && bytes[size - 1] == 0);
    if (program.GetMust() != nullptr)
        Require(program.GetMust() > bytes && program.GetMust() < bytes + size);
}

void CheckGroups(const CRegProgram &program, const char *subject, bool matched)
{
    const char *end = subject + std::strlen(subject);
    for (int n = 0; n < CRegProgram::GroupCount; ++n) {
        const char *groupStart = program.GetGroupStart(n);
        const char *groupEnd = program.GetGroupEnd(n);
        Require((groupStart == nullptr) == (groupEnd == nullptr));
        if (groupStart == nullptr)
            continue;
        Require(matched);
        Require(groupStart >= subject && groupStart <= groupEnd && groupEnd <= end);
    }
    Require(matched == (program.GetGroupStart(0) != nullptr));
}

bool SameGroups(const CRegProgram &a, const CRegProgram &b)
{
    for (int n = 0; n < CRegProgram::GroupCount; ++n) {
        if (a.GetGroupStart(n) != b.GetGroupStart(n) || a.GetGroupEnd(n) != b.GetGroupEnd(n))
            return false;
    }
    return true;
}

void MatchBothWays(const char *pattern, bool ignoreCase, const char *subject)
{
    CRegProgram withMemo(pattern, ignoreCase);
    CheckCompiled(withMemo);
    if (!withMemo.IsCompiled())
        return;
    CRegProgram plain(pattern, ignoreCase);

    CRegMatchLimits memoLimits = FuzzLimits();
    memoLimits.nMemoAfterBase = 0;
    memoLimits.nMemoAfterPerChar = 0;
    CRegMatchLimits plainLimits = FuzzLimits();
    plainLimits.nMemoBytes = 0;

    const bool memoMatched = withMemo.Execute(subject, memoLimits);
    const bool plainMatched = plain.Execute(subject, plainLimits);
    CheckGroups(withMemo, subject, memoMatched);
    CheckGroups(plain, subject, plainMatched);
    if (withMemo.GetError().empty() && plain.GetError().empty()) {
        Require(memoMatched == plainMatched);
        Require(SameGroups(withMemo, plain));
    }
}

// Tight bounds, so that the depth bound, the budget and a memo that starts in
// the middle of a search are all met on small inputs.
CRegMatchLimits TightLimits()
{
    CRegMatchLimits limits;
    limits.nMaxDepth = 40;
    limits.nStepBase = 3000;
    limits.nStepsPerChar = 4;
    limits.nMemoAfterBase = 50;
    limits.nMemoAfterPerChar = 1;
    return limits;
}

// The skipped tries count the work and depth they would have used, so even a
// search that ends at a bound ends at the same one with the same error.
void LookPastGroupsAsPlainWalk(const char *pattern, bool ignoreCase, const char *subject,
                               CRegMatchLimits limits)
{
    CRegProgram fast(pattern, ignoreCase);
    if (!fast.IsCompiled())
        return;
    CRegProgram plain(pattern, ignoreCase);
    limits.bLookPastGroups = true;
    const bool fastMatched = fast.Execute(subject, limits);
    limits.bLookPastGroups = false;
    const bool plainMatched = plain.Execute(subject, limits);
    Require(fastMatched == plainMatched);
    Require(SameGroups(fast, plain));
    Require(fast.GetError() == plain.GetError());
    Require(fast.GetTryCount() == plain.GetTryCount());
}

} // namespace

// Input: one byte of options, the pattern, a NUL, the subject.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool ignoreCase = data[0] & 1;
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::size_t split = rest.find('\0');
    const std::string pattern = rest.substr(0, split);
    // The subject ends at its first NUL, as every subject does.
    const std::string subject =
        split == std::string::npos ? std::string() : std::string(rest.c_str() + split + 1);

    MatchBothWays(pattern.c_str(), ignoreCase, subject.c_str());
    LookPastGroupsAsPlainWalk(pattern.c_str(), ignoreCase, subject.c_str(), FuzzLimits());
    LookPastGroupsAsPlainWalk(pattern.c_str(), ignoreCase, subject.c_str(), TightLimits());
    LookPastGroupsAsPlainWalk(kEventPattern, false, subject.c_str(), TightLimits());

    CRegPattern event(kEventPattern, false);
    const bool matched = event.Match(subject);
    Require(event.GetProgram()->GetError().empty());
    const std::string callId = event.GetGroup(3);
    Require(matched || callId.empty());
    Require(callId.size() <= subject.size());

    CRegPattern random(pattern.c_str(), ignoreCase);
    random.Match(subject);
    for (int n = -1; n <= CRegProgram::GroupCount; ++n)
        Require(random.GetGroup(n).size() <= subject.size());
    return 0;
}
