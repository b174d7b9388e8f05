#pragma once

#include "core/image/image.hpp"

namespace lumaret {

// Every sample becomes source x 2^-scale, rounded (halves away from zero) and
// saturated to 0..255.
void convert(const internal::image_base<float>& source, internal::image_base<unsigned char>& destination, int scale);
void convert(const mono::monochrome_base<float>& source, mono::monochrome_base<unsigned char>& destination,
             int scale);

}  // namespace lumaret
