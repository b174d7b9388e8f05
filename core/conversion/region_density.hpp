#pragma once

#include <array>
#include <string>

#include "core/image/region.hpp"

namespace lumaret {

// Decodes a RAW file as the conversion does and returns, per channel, the optical
// density of the region: -log10 of the mean decoded value over 65535. This is
// the film base of a roll when the region holds only clear film. The region is given
// in the frame as shown with `rotation` (or CAMERA_ROTATION) and `mirror`.
std::array<float, 3> measure_region_density(const std::string& path, const crop_region& region, int rotation = 0,
                                            bool mirror = false);

}  // namespace lumaret
