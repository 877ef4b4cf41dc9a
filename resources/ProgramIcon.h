#pragma once
// Icons among the resources; the program icon is number 128.
#include <cstddef>
#include <span>

namespace resources {

struct CIconImage
{
    // Width and height in pixels.
    int size;
    // The image as a PNG file.
    const unsigned char *png;
    std::size_t length;
};

// The images of the icon with that number, smallest first; empty when there
// is no such icon.
std::span<const CIconImage> FindIcon(int id);

} // namespace resources
