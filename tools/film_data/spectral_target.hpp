#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace lumaret::tools {

// What a frame of 24 patches on a card shows: the ColorChecker (BabelColor's average
// of 30 charts), colours that are not on it (even mixtures of two of its patches),
// or a scene of one kind of content, its surfaces mixtures of the chart's measured
// spectra, on a card of the scene's own colour: warm light and skin, foliage, sea
// and sky, a low-key and a high-key frame, a frame rich in greys, saturated colours
// without a grey, a sunset.
enum class target_colours {
    chart,
    held_out,
    warm,
    foliage,
    sea_and_sky,
    low_key,
    high_key,
    grey_rich,
    saturated,
    sunset
};

// The themes that are scenes rather than a chart, and their names ("sea and sky").
const std::vector<target_colours>& scene_themes();
const char* name_of(target_colours colours);

// A target's patches, in chart reading order, patch-major.
struct target_patches {
    // The exposure each layer of the film receives, relative to a perfect white, under
    // the light the stock is balanced for: the patch's measured spectral reflectance
    // weighted by the light and the layer's published spectral sensitivity.
    std::array<double, 72> exposures{};
    // Each patch's colour as the eye sees it under that light, adapted to sRGB's
    // white: linear sRGB.
    std::array<double, 72> linear_srgb{};
    // The card between the patches: its layers' exposures and its colour; for the
    // chart and the held-out colours a near-black neutral card.
    std::array<double, 3> card_exposures{0.008, 0.008, 0.008};
    std::array<double, 3> card_srgb{0.008, 0.008, 0.008};
};

target_patches colour_target(const std::filesystem::path& film_data, const std::string& stock,
                             const std::string& source, target_colours colours = target_colours::chart);

}  // namespace lumaret::tools
