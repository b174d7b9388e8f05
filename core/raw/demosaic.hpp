#pragma once

#include <array>
#include <vector>

#include "core/image/image.hpp"
#include "core/settings/configuration.hpp"

namespace lumaret {

// A Bayer mosaic: one sample per pixel, rows `step` samples apart, of the colour
// (0 red, 1 green, 2 blue) that `colour[y & 1][x & 1]` gives.
struct bayer_mosaic {
    int width = 0;
    int height = 0;
    std::vector<unsigned short> samples;
    std::array<std::array<int, 2>, 2> colour{};

    unsigned short at(int y, int x) const { return samples[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

namespace internal {

// Fills `rgb` (of the mosaic's size) from the mosaic with the directional method,
// on `threads` threads (0: one per core). Flat colours come out exactly; at the
// borders the mosaic is mirrored, which keeps its pattern.
void demosaic_directional(const bayer_mosaic& mosaic, image_base<unsigned short>& rgb, int threads = 0);

}  // namespace internal

}  // namespace lumaret
