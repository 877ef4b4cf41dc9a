/*
 * Works byte by byte, so a two-byte UTF-8 letter becomes two underscores, and different names can
 * give the same result: "a b" and "a_b" both yield "a_b".
 */
#include "platform/UserName.h"

namespace platform {

std::string FileNameSafeUserName(const std::string &name)
{
    std::string safe;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    // "." and ".." name directories.
    if (safe.empty() || safe == "." || safe == "..")
        safe = "user" + safe;
    return safe;
}

} // namespace platform
