#pragma once
// Reading the headers of a Windows image file (an .exe or .dll in the PE
// format) from its bytes, without loading it: which of the two kinds it is.
// The node's libraries must be of the program's own kind, and a file of the
// other kind is named as such when it cannot be loaded.
#include <string>
#include <string_view>

namespace platform {

enum class PeImageKind
{
    NotPe, // not a PE file, or one cut short
    Pe32, // a 32-bit image
    Pe32Plus, // a 64-bit image
};

// The kind of image the contents of a file hold.
PeImageKind ReadPeImageKind(std::string_view contents);

// The kind of image this program is.
PeImageKind OwnPeImageKind();

// For a library that could not be loaded: what to tell about its kind when
// it is an image of the other kind than this program ("32-bit library: the
// 32-bit Quorvel is needed"); empty for an image of the program's own kind
// and for anything that is not an image.
std::string DescribeForeignPeImage(PeImageKind library, PeImageKind program = OwnPeImageKind());

} // namespace platform
