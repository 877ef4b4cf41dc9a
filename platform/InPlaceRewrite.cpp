#include "platform/InPlaceRewrite.h"

namespace platform {

bool RewriteKeepingOld(IRewritableFile &file, std::string_view old, std::string_view contents)
{
    if (contents.size() > old.size()
        && file.Reserve(contents.size()) == IRewritableFile::Room::NoRoom)
        return false;
    if (file.WriteFromStart(contents) && file.Truncate(contents.size()) && file.Flush())
        return true;
    // The old bytes fit where they were; on most file systems their room is
    // still there. Each step is tried whatever the one before gave: this is
    // the best that can still be done, and the caller learns of the failure.
    (void)file.WriteFromStart(old);
    (void)file.Truncate(old.size());
    (void)file.Flush();
    return false;
}

} // namespace platform
