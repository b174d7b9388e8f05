#pragma once

#include "core/image/density.hpp"
#include "core/raw/camera_frame.hpp"

namespace lumaret {

// How much of a photograph taken as a clear frame is thinner than `base` (camera
// densities, -log10 of the value over 65535) by more than 0.1 in some channel: the
// share of its film, neither the holder nor light clipped in every channel. Bare
// film is the thinnest film there is, so a clear frame has next to none; a picture's
// shadows and a target's patches are thinner than the area measured on them.
float share_thinner_than(const camera_frame& frame, const density_triple& base);

}  // namespace lumaret
