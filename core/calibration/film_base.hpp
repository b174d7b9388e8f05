#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/calibration/selection.hpp"
#include "core/image/image.hpp"

namespace lumaret {

// The bounding box of the largest connected area of the reduced grey image whose
// level lies within `tolerance` of its most frequent level (from `lo` up).
void segment_base(const mono::monochrome_base<unsigned char>& image, std::uint8_t lo, std::uint8_t tolerance,
                  selection& region);

// Decodes a RAW photograph of a clear film frame and measures the modal RGB value
// of its film base; `region` receives where it was found, `image` the decoded image
// and `clipped`, when given, the share of the measured samples at the sensor's clip
// level in each channel.
void measure_film_base(const std::string& path, std::vector<double>& film_base, selection& region,
                       internal::image_base<unsigned short>& image, const patch_detection_parameters& parameters,
                       std::array<float, 3>* clipped = nullptr);
void measure_film_base(const std::string& path, std::vector<double>& film_base, selection& region,
                       const patch_detection_parameters& parameters);

}  // namespace lumaret
