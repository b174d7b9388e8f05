#pragma once

#include <string>

#include "core/image/image.hpp"

namespace lumaret {

// The largest side a positive may have to be shown pixel for pixel.
inline constexpr int LARGEST_SHOWN_SIDE = 16384;

// A written positive as 8-bit RGB for the screen, its samples as stored (no colour
// management: what the file's transfer curve made of them). Throws
// std::runtime_error naming the file when it cannot be read, or is larger than
// LARGEST_SHOWN_SIDE.
internal::image_base<unsigned char> read_positive_for_display(const std::string& path);

}  // namespace lumaret
