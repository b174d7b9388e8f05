#pragma once

#include <string>

#include "core/image/image.hpp"
#include "core/image/region.hpp"

namespace lumaret {

// Writes a converted positive (samples 0..65535) as a 16-bit TIFF file: RGB, or
// grey (BlackIsZero) when `camera` says so.
void write_positive(const internal::image_base<float>& positive, const std::string& path,
                    const image_data& camera);

}  // namespace lumaret
