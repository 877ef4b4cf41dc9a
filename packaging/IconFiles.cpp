// Writes the program icon that the program carries as the PNG files of an
// icon theme: <directory>/<size>x<size>/apps/<name>.png for every size it
// has, so the menu shows the same picture as the window.
#include "resources/ProgramIcon.h"
#include "resources/ResourceIds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <theme directory> <icon name>\n", argc > 0 ? argv[0] : "quorvel_icon_files");
        return 2;
    }
    const std::filesystem::path theme = argv[1];
    const std::string name = argv[2];
    const auto images = resources::FindIcon(IDR_MAINFRAME);
    if (images.empty()) {
        std::fprintf(stderr, "%s: the program carries no icon\n", argv[0]);
        return 1;
    }
    for (const resources::CIconImage &image : images) {
        const std::string size = std::to_string(image.size);
        const std::filesystem::path directory = theme / (size + "x" + size) / "apps";
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        const std::filesystem::path file = directory / (name + ".png");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(image.png), static_cast<std::streamsize>(image.length));
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.c_str());
            return 1;
        }
    }
    return 0;
}
