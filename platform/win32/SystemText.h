#pragma once
// Internal to the Windows implementations: paths cut at their last
// separator. The text conversions are platform/WideText.h.
#include <string>

namespace platform::win32 {

// Index of the last '\' or '/' of a path, npos when it holds neither.
std::size_t LastSeparator(const std::string &path);

} // namespace platform::win32
