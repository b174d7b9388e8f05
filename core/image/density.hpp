#pragma once

#include <array>

namespace lumaret {

// Red, green and blue densities: base-10 logarithms of how much light is held back.
using density_triple = std::array<float, 3>;

// No negative's picture is this dense above its base in any channel (colour
// negatives stay below about 2.5, and a camera barely measures deeper through the
// base): what is, is the holder or something else opaque, its values the sensor's
// noise.
inline constexpr float OPAQUE = 3.0f;

// Whether camera densities above the base are those of film rather than of the holder.
inline bool is_film(const density_triple& above_base)
{
    return above_base[0] < OPAQUE && above_base[1] < OPAQUE && above_base[2] < OPAQUE;
}

// Whether camera densities above the base can be the picture's: film that is neither
// opaque (the holder) nor thinner than the base by more than noise (light that passes
// no film: the sprocket holes, past the film's edge). Bare film and the deepest
// shadows, which are as thin as it, can be.
inline bool picture_density(const density_triple& above_base)
{
    constexpr float THINNER = -0.03f;
    return is_film(above_base) && above_base[0] >= THINNER && above_base[1] >= THINNER && above_base[2] >= THINNER;
}

}  // namespace lumaret
