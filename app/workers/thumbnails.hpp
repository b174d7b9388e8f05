#pragma once

#include "core/image/image.hpp"
#include "core/raw/thumbnail.hpp"

namespace app {

// Reduces a 16-bit RGB image to a thumbnail about `height` rows high whose width is
// a multiple of 192. False, leaving the thumbnail as it was, for images under 192 wide.
bool to_thumbnail(const lumaret::internal::image_base<unsigned short>& image, float height,
                  lumaret::thumbnail& thumbnail);

// Outlines a rectangle given in fractions of the thumbnail with `thickness` pixels
// of `color` (three bytes). False, drawing nothing, when it does not fit.
bool draw_rectangle(lumaret::thumbnail& thumbnail, float x, float y, float width, float height,
                    const unsigned char* color, int thickness);

namespace internal {

// The 8-bit preview of a converted image (samples 0..65535), about `height` rows high.
lumaret::internal::image_base<unsigned char> make_thumbnail(const lumaret::internal::image_base<float>& image,
                                                            int height);

}  // namespace internal

}  // namespace app
