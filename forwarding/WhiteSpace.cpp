/*
 * Searches from both ends for the text to keep; inner white space stays.
 */
#include "forwarding/WhiteSpace.h"

namespace {
constexpr const char *kWhiteSpace = " \t\n\v\f\r";
}

std::string TrimWhiteSpace(const std::string &text)
{
    const auto first = text.find_first_not_of(kWhiteSpace);
    // Empty or all white space: substr from npos would throw.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}
