#pragma once
// Bounds that keep one match from overflowing the stack or running without
// end on a hostile subject. The defaults leave every ordinary match alone.
#include <cstddef>

struct CRegMatchLimits
{
    // Nested walks of the matcher. One level takes about 128 bytes of stack in
    // an optimised build and under 512 with AddressSanitizer, so the bound
    // stays well inside a 1 MiB thread stack.
    int nMaxDepth = 2000;
    // Work budget of one Execute: nStepBase + nStepsPerChar * (subject length + 1).
    // With the memo the event pattern needs about 15 steps per character even
    // on its worst subjects; the budget only ends searches the memo cannot
    // help (when it has no room), after a few tenths of a second.
    long long nStepBase = 4'000'000;
    long long nStepsPerChar = 64;
    // The failure memo starts once this much work has been done:
    // nMemoAfterBase + nMemoAfterPerChar * (subject length + 1).
    long long nMemoAfterBase = 4096;
    long long nMemoAfterPerChar = 2;
    // Memory the failure memo may take; 0 switches it off.
    std::size_t nMemoBytes = std::size_t{16} << 20;
    // A Star or Plus looks past group marks to the literal that follows and
    // tries the rest only where that whole literal is there. The work and
    // depth a skipped try would have used are counted all the same, so every
    // result, group and bound comes out as in the plain walk (off), which
    // only looks at the first character of a literal right behind it.
    bool bLookPastGroups = true;
};
