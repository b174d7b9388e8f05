#pragma once

#include <array>
#include <string>

#include "core/image/density.hpp"
#include "core/image/region.hpp"
#include "core/raw/camera_frame.hpp"

namespace lumaret {

// A sample this close to its channel's clip level counts as clipped.
inline constexpr float CLIP_MARGIN = 0.995f;

// The share of the film samples of a region at the sensor's clip level, per channel.
// Light brighter than the film base in every channel (past the film's edge, through
// the sprocket holes) is no film and is left out; so is a base clipped itself.
std::array<float, 3> clipped_film_share(const camera_frame& frame, const image_region& region,
                                        const density_triple& base_density);

// "the film base of "FILE" reaches the sensor's clip level in red: scan with less
// exposure", when more than 1 % of it did in a channel; empty otherwise.
std::string base_clip_warning(const std::string& file, const std::array<float, 3>& clipped);

// "2.5 % of the samples of "FILE" reach the sensor's clip level in blue: scan with
// less exposure", when more than 0.5 % of them did in a channel; empty otherwise.
std::string frame_clip_warning(const std::string& file, const std::array<float, 3>& clipped);

}  // namespace lumaret
