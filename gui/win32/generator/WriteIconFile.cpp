// Build-time tool, run on the build machine: writes the program icon of the
// resources as an .ico file for the resource compiler. The images go in as
// they are stored (PNG), which the icon format allows for every size.
//   write-icon-file OUTPUT.ico
#include "resources/ProgramIcon.h"
#include "resources/ResourceIds.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>

namespace {

void PutWord(std::ofstream &out, std::uint16_t value)
{
    const char bytes[] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void PutDword(std::ofstream &out, std::uint32_t value)
{
    PutWord(out, static_cast<std::uint16_t>(value & 0xFFFF));
    PutWord(out, static_cast<std::uint16_t>(value >> 16));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argc > 0 ? argv[0] : "write-icon-file");
        return 2;
    }
    const std::span<const resources::CIconImage> images = resources::FindIcon(IDR_MAINFRAME);
    if (images.empty()) {
        std::fprintf(stderr, "no program icon among the resources\n");
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    PutWord(out, 0); // reserved
    PutWord(out, 1); // icon
    PutWord(out, static_cast<std::uint16_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const resources::CIconImage &image : images) {
        // A size of 256 is written as 0.
        const char side = static_cast<char>(image.size >= 256 ? 0 : image.size);
        out.put(side);
        out.put(side);
        out.put(0); // no palette
        out.put(0); // reserved
        PutWord(out, 1);  // planes
        PutWord(out, 32); // bits per pixel
        PutDword(out, static_cast<std::uint32_t>(image.length));
        PutDword(out, offset);
        offset += static_cast<std::uint32_t>(image.length);
    }
    for (const resources::CIconImage &image : images)
        out.write(reinterpret_cast<const char *>(image.png), static_cast<std::streamsize>(image.length));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
