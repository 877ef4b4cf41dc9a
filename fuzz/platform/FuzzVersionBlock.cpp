// Reads version information from arbitrary files and blocks: the input is
// written to a file whose version section is looked for, and also taken as a
// version block itself, queried with the keys the version list asks for.
#include "platform/VersionInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char *const kQueries[] = {
    "\\VarFileInfo\\Translation",
    "\\StringFileInfo\\040904E4\\FileVersion",
    "\\StringFileInfo\\040704B0\\FileVersion",
    "\\stringfileinfo\\040904e4\\fileversion",
    "\\",
    "",
    "\\StringFileInfo",
    "\\StringFileInfo\\\\FileVersion",
};

void QueryAll(const std::vector<unsigned char> &block)
{
    for (const char *query : kQueries) {
        const unsigned char *value = nullptr;
        std::uint32_t length = 0;
        if (platform::QueryVersionValue(block, query, value, length)) {
            // The value lies inside the block.
            if (value < block.data() || value + length > block.data() + block.size())
                std::abort();
            volatile unsigned char sum = 0;
            for (std::uint32_t i = 0; i < length; ++i)
                sum = static_cast<unsigned char>(sum + value[i]);
        }
    }
}

std::string FilePath()
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz_version_block."
           + std::to_string(getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<unsigned char> input(data, data + size);
    QueryAll(input);

    static const std::string path = FilePath();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::uint32_t blockSize = platform::GetVersionBlockSize(path);
    std::vector<unsigned char> block;
    if (blockSize != 0 && platform::ReadVersionBlock(path, blockSize, block)) {
        if (block.size() != blockSize)
            std::abort();
        QueryAll(block);
    }
    std::remove(path.c_str());
    return 0;
}
