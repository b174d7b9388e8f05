#pragma once

#include <string>

#include "core/conversion/conversion.hpp"
#include "core/image/orientation.hpp"

namespace lumaret {

// How a positive was made, as one line of JSON for its TIFF ImageDescription: the
// program, the source file's name, film stock, calibration set, colour model,
// film-base densities, density window, gamma, saturation, exposure, neutral
// balance, crop, orientation, size (and at full size the demosaic) and output
// encoding.
// `demosaic`: how a full-size frame was demosaiced.
std::string describe_recipe(const conversion_recipe& recipe, const conversion_request& request,
                            const conversion_result& result, const frame_orientation& orientation,
                            demosaic_method demosaic = demosaic_method::directional);

}  // namespace lumaret
