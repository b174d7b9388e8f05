#pragma once

#include <array>

#include "core/settings/configuration.hpp"

namespace lumaret {

// What the pixel chain needs besides its tables and matrices.
struct chain_options {
    color_model model = color_model::density;
    // Neutral balance: per-channel factors on camera densities above the film base.
    std::array<float, 3> gains{1.0f, 1.0f, 1.0f};
};

}  // namespace lumaret
