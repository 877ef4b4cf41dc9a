#pragma once
// Rewriting a file in place, where no new file may be created beside it: the
// room for the new contents is taken before the first byte is overwritten,
// and where a write still fails the old contents are put back, so the file
// is either the old or the new one, never a cut mix of both (a full disk
// would otherwise leave the first few KiB of the new text).
#include <cstddef>
#include <string_view>

namespace platform {

// One open file as the rewrite sees it; each system supplies its own.
class IRewritableFile
{
public:
    virtual ~IRewritableFile() = default;
    enum class Room
    {
        Reserved,
        NoRoom, // the disk has no room for this size
        Unsupported // the file system cannot reserve room; writing may still work
    };
    // Takes the disk room for `size` bytes, more than the file holds, without
    // changing its contents or the size readers see.
    [[nodiscard]] virtual Room Reserve(std::size_t size) = 0;
    // Writes the bytes from the start of the file on.
    [[nodiscard]] virtual bool WriteFromStart(std::string_view bytes) = 0;
    [[nodiscard]] virtual bool Truncate(std::size_t size) = 0;
    // Puts what was written on the disk.
    [[nodiscard]] virtual bool Flush() = 0;
};

// Replaces the file's contents `old` by `contents`. False when the new
// contents could not be stored; the old ones are then in the file again (as
// far as the disk allows writing them back).
[[nodiscard]] bool RewriteKeepingOld(IRewritableFile &file, std::string_view old,
                                     std::string_view contents);

} // namespace platform
