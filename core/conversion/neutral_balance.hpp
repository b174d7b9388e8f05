#pragma once

#include <array>
#include <vector>

#include "core/conversion/film_curve.hpp"
#include "core/image/density.hpp"
#include "core/image/image.hpp"
#include "core/image/region.hpp"

namespace lumaret {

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

// Whether camera densities above the base show any image: a region of bare film (the
// rebate, a clear frame) is no neutral of the picture.
bool holds_image(const density_triple& above_base);

// The mean camera density above the film base of a region of a decoded frame.
density_triple region_camera_density(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                                     const image_region& region);

// The frame's own estimate of neutral among the region's exposed pixels (at least
// 0.05 denser than the base in every channel, and film): per channel the median
// camera density of those that come out closest to neutral through the density
// transform and the curves. Zeros when no pixel is exposed.
density_triple estimated_neutral_density(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                                         const image_region& region, const float* transform, bool root,
                                         const film_curve& curve);

// Per-channel gains on camera densities, green fixed at 1, that make each sample's
// densities, through the density transform (3 x 3, or 3 x 6 with `root`) and the
// stock's base and curves, equal log exposures in all three layers: the least
// squares over the samples. 1, 1, 1 for a monochrome film or no sample.
density_triple neutral_gains(const std::vector<density_triple>& samples, const float* transform, bool root,
                             const film_curve& curve);

// Whether gains this far from 1 suggest that a region was not neutral at all.
bool implausible_gains(const density_triple& gains);

}  // namespace lumaret
