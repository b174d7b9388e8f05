#pragma once

#include "core/image/image.hpp"

namespace lumaret {

// A colour positive (samples 0..65535) made grey, as chromogenic black-and-white film
// is printed: each pixel's luminance (sRGB's weights) taken in linear light, then
// encoded again (sRGB, or left linear), in all three channels.
void make_grey(internal::image_base<float>& positive, bool linear);

}  // namespace lumaret
