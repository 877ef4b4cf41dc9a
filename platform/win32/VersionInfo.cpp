#include "platform/VersionInfo.h"

#include <windows.h>

namespace platform {

// The system's own version resources: the block is the one
// GetFileVersionInfoA returns, and a query answers as VerQueryValueA does
// (texts in the ANSI code page, their length in characters with the NUL).

std::uint32_t GetVersionBlockSize(const std::string &path)
{
    if (path.empty())
        return 0;
    DWORD ignored = 0;
    return GetFileVersionInfoSizeA(path.c_str(), &ignored);
}

bool ReadVersionBlock(const std::string &path, std::uint32_t expectedSize, std::vector<unsigned char> &block)
{
    // The file may have changed since its size was asked.
    if (expectedSize == 0 || GetVersionBlockSize(path) != expectedSize)
        return false;
    block.assign(expectedSize, 0);
    if (!GetFileVersionInfoA(path.c_str(), 0, expectedSize, block.data())) {
        block.clear();
        return false;
    }
    return true;
}

bool QueryVersionValue(const std::vector<unsigned char> &block, const std::string &subBlock,
                       const unsigned char *&value, std::uint32_t &length)
{
    value = nullptr;
    length = 0;
    if (block.empty())
        return false;
    void *found = nullptr;
    UINT foundLength = 0;
    // VerQueryValueA keeps the texts it converts inside the block it was
    // given, in the room GetFileVersionInfoA left for them: the block is
    // only ever written there, never grown.
    if (!VerQueryValueA(const_cast<unsigned char *>(block.data()), subBlock.c_str(), &found, &foundLength)
        || found == nullptr)
        return false;
    value = static_cast<const unsigned char *>(found);
    length = foundLength;
    return true;
}

} // namespace platform
