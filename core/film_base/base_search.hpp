#pragma once

#include <array>

#include "core/image/density.hpp"
#include "core/image/region.hpp"
#include "core/raw/camera_frame.hpp"

namespace lumaret {

// The film base a frame shows of itself: the rebate around the picture or the gap
// between frames.
struct base_estimate {
    bool found = false;
    density_triple density{};  // -log10 of the base's camera value over 65535
    crop_region region;        // the largest stretch of it, in fractions of the sensor's frame
    std::array<float, 3> clipped{};  // the share of it where each channel reached the sensor's clip level
    bool blown_areas = false;        // flat areas reach the clip level in every channel
};

// Looks for bare film on a frame. Bare film is the thinnest film there is: every
// exposed area is denser in every channel, edge print and dust too, and the holder
// darker still. Brighter than film is only light that passes no film (past the
// film's edge, through the sprocket holes), and it is brighter than the base by
// what the orange mask holds back, most in blue, least in red. Not found when the
// thinnest area is not flat, not at the frame's border, or pictures denser in one
// channel and thinner in another lie beside it.
base_estimate find_film_base(const camera_frame& frame);

}  // namespace lumaret
