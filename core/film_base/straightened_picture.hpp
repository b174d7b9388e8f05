#pragma once

#include "core/film_base/picture_area.hpp"
#include "core/image/region.hpp"
#include "core/raw/camera_frame.hpp"

namespace lumaret {

// Whether turning the picture upright would move no corner of it by half a pixel:
// a crop along the pixels is then as good as straightening it.
bool square_enough(const turned_rectangle& picture);

// The picture cut out of its frame and set upright: the rectangle inset by `margin`
// pixels on every side, resampled once with a bicubic filter from the camera's linear
// values onto pixels along its sides. The frame's other facts (clip levels, how the
// camera was held, the camera) stay. Throws std::runtime_error when the inset leaves
// no pixel.
camera_frame straightened_picture(const camera_frame& frame, const turned_rectangle& picture, double margin);

// The pixels of a frame within `region` (clipped to the frame, not empty), as a frame
// of their own.
camera_frame cut_out(const camera_frame& frame, const image_region& region);

// Where a region of a frame (fractions of it, in sensor orientation) lies on the
// upright picture cut from it: the bounds of its corners there, within the picture.
crop_region on_upright_picture(const crop_region& region, const camera_frame& frame, const turned_rectangle& picture,
                               const camera_frame& upright);

}  // namespace lumaret
