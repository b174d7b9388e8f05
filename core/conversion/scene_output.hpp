#pragma once

#include <functional>

#include "core/image/image.hpp"

namespace lumaret {

// The scene model's gain for a positive in linear sRGB: it brings the 99th
// percentile of luminance to 0.9, just under white (each pixel taken as the median
// of its neighbourhood, so that specks of dust and scratches do not count), among the
// pixels for which `counts(x, y)` holds (all when it is empty: the holder around a frame must not
// set the exposure of the picture), within -8..8 EV. A frame without light keeps 1.
float automatic_exposure_gain(const internal::image_base<float>& image,
                              const std::function<bool(int x, int y)>& counts = {});

// From linear sRGB to the written positive: the exposure gain, values outside 0..1
// clipped, gamma and saturation as the user set them, then the sRGB curve (unless
// `linear`), 0..65535.
void finish_scene_positive(internal::image_base<float>& image, float gain, float gamma, float saturation,
                           bool linear = false, int threads = 0);

}  // namespace lumaret
