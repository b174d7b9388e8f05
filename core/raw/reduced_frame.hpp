#pragma once

#include "core/raw/camera_frame.hpp"

namespace lumaret {

// The frame reduced by a whole factor, each pixel the mean of a block, so that its
// longer side is at most `longest` pixels: what a live preview converts in
// milliseconds. Clip levels, orientation and the camera's names are kept.
camera_frame reduced_frame(const camera_frame& frame, int longest);

}  // namespace lumaret
