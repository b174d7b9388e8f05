#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace lumaret::tools {

// The exposure each layer of a film receives from each of the 24 patches of a
// ColorChecker under equal-energy light: the patch's measured spectral reflectance
// weighted by the layer's published spectral sensitivity, relative to a perfect
// white. Patch-major (red, green, blue layer), chart reading order.
std::array<double, 72> colour_target_exposures(const std::filesystem::path& film_data, const std::string& stock,
                                               const std::string& source);

}  // namespace lumaret::tools
