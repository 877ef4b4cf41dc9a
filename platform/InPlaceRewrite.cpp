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
    // still there.
    file.WriteFromStart(old);
    file.Truncate(old.size());
    file.Flush();
    return false;
}

} // namespace platform
