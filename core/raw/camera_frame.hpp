#pragma once

#include <array>
#include <ctime>
#include <string>

#include "core/image/image.hpp"
#include "core/settings/configuration.hpp"

namespace lumaret {

// A decoded RAW photograph as the conversion reads it: linear camera values, black
// subtracted, the channels not balanced against each other (no white balance), the
// sensor's raw white at 65535; red, green and blue per pixel, in sensor orientation.
struct camera_frame {
    internal::image_base<unsigned short> pixels;
    // Where each channel saturated on the sensor: a value at or above it is clipped.
    std::array<float, 3> clip_level{65535.0f, 65535.0f, 65535.0f};
    int flip = 0;            // LibRaw's code of how the camera was held
    bool full_size = false;  // demosaiced at the sensor's resolution rather than half of it
    // How, at full size: a sensor that is no plain Bayer mosaic gets AHD whatever was asked.
    demosaic_method demosaic = demosaic_method::directional;
    std::string make;
    std::string model;
    std::time_t captured = 0;  // the camera's capture time; 0 when it recorded none
    std::string note;          // what reading the file noticed that the user should know
};

// A frame with no pixels yet that keeps all else `frame` knows (the sensor's clip
// levels, how the camera was held, the camera): for a copy made smaller or cut out.
inline camera_frame without_pixels(const camera_frame& frame)
{
    camera_frame copy;
    copy.clip_level = frame.clip_level;
    copy.flip = frame.flip;
    copy.full_size = frame.full_size;
    copy.demosaic = frame.demosaic;
    copy.make = frame.make;
    copy.model = frame.model;
    copy.captured = frame.captured;
    copy.note = frame.note;
    return copy;
}

}  // namespace lumaret
