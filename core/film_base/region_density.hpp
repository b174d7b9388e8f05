#pragma once

#include <array>
#include <string>

#include "core/image/density.hpp"
#include "core/image/region.hpp"
#include "core/raw/camera_frame.hpp"
#include "core/settings/conversion_options.hpp"

namespace lumaret {

// What a region of a frame holds on average.
struct region_measurement {
    density_triple density{};        // -log10 of the mean camera value over 65535
    std::array<float, 3> clipped{};  // the share of its samples at the sensor's clip level
};

// The region of a decoded frame, given in the frame as shown with `rotation` (or
// CAMERA_ROTATION) and `mirror`. This is the film base of a roll when the region
// holds only clear film.
region_measurement measure_region(const camera_frame& frame, const crop_region& region, int rotation, bool mirror);

// The same on a RAW file or a scan (its samples read with `encoding`), decoded as the
// conversion decodes it. Throws std::runtime_error naming the file when it cannot be
// decoded.
region_measurement measure_region_density(const std::string& path, const crop_region& region, int rotation = 0,
                                          bool mirror = false, input_encoding encoding = input_encoding::automatic);

}  // namespace lumaret
