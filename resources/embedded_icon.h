// Artwork compiled into the program, so it needs no files beside it.
#pragma once

#include <span>

namespace veld::resources {

// The window icon: the bytes of resources/icon.png (256 x 256, 8-bit RGBA),
// still PNG-encoded; never empty.
std::span<const unsigned char> window_icon_png();

}  // namespace veld::resources
