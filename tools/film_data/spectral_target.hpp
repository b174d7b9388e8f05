#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace lumaret::tools {

// Which surfaces a target's 24 patches have: the ColorChecker's (BabelColor's average
// of 30 charts), or colours that are not on it (even mixtures of two of its patches).
enum class target_colours { chart, held_out };

// A target's patches, in chart reading order, patch-major.
struct target_patches {
    // The exposure each layer of the film receives, relative to a perfect white, under
    // the light the stock is balanced for: the patch's measured spectral reflectance
    // weighted by the light and the layer's published spectral sensitivity.
    std::array<double, 72> exposures{};
    // Each patch's colour as the eye sees it under that light, adapted to sRGB's
    // white: linear sRGB.
    std::array<double, 72> linear_srgb{};
};

target_patches colour_target(const std::filesystem::path& film_data, const std::string& stock,
                             const std::string& source, target_colours colours = target_colours::chart);

}  // namespace lumaret::tools
