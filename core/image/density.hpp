#pragma once

#include <array>

namespace lumaret {

// Red, green and blue densities: base-10 logarithms of how much light is held back.
using density_triple = std::array<float, 3>;

}  // namespace lumaret
