#pragma once

#include "core/image/buffer_container.hpp"
#include "core/image/image.hpp"
#include "core/image/region.hpp"

namespace lumaret {

// How a frame is shown: flipped left to right when mirrored (a negative scanned
// through its base), then turned clockwise by 0, 90, 180 or 270 degrees.
struct frame_orientation {
    int degrees = 0;
    bool mirror = false;

    bool operator==(const frame_orientation&) const = default;
};

// Clockwise degrees of LibRaw's flip code (0, 3, 5 or 6; anything else is 0).
int degrees_of_flip(int flip);

// The rotation that follows the camera's own record of how it was held.
inline constexpr int CAMERA_ROTATION = -1;

// How a frame is shown: the rotation asked for (or the camera's, from LibRaw's
// flip code, for CAMERA_ROTATION) and the mirror.
frame_orientation orientation_for(int rotation, bool mirror, int flip);

// The region of the sensor's frame that `shown` covers in the frame as shown.
crop_region sensor_region(const crop_region& shown, const frame_orientation& orientation);

// The region of the frame as shown that covers `sensor` of the sensor's frame.
crop_region shown_region(const crop_region& sensor, const frame_orientation& orientation);

// The image as shown; the same image when there is nothing to turn.
internal::image_base<float> shown_image(internal::image_base<float>&& image, const frame_orientation& orientation);

// The same for a packed 8-bit RGB picture of width x height (a preview); width and
// height become the shown picture's.
internal::buffer_container<unsigned char> shown_packed(const unsigned char* pixels, int& width, int& height,
                                                       const frame_orientation& orientation);

}  // namespace lumaret
