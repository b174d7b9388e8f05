#pragma once

#include <array>
#include <vector>

#include "core/conversion/colour_chain.hpp"
#include "core/conversion/film_curve.hpp"
#include "core/image/density.hpp"
#include "core/image/image.hpp"
#include "core/image/region.hpp"

namespace lumaret {

// Whether camera densities above the base show any image: a region of bare film (the
// rebate, a clear frame) is no neutral of the picture.
bool holds_image(const density_triple& above_base);

// The mean camera density above the film base of a region of a decoded frame.
density_triple region_camera_density(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                                     const image_region& region);

// Per-channel gains on camera densities, green fixed at 1, that bring each sample
// (camera densities above the base) to grey in the output, R = G = B through the
// chain's density transform, curves and colour correction: the least squares over
// the samples. 1, 1, 1 for a monochrome film or no sample.
density_triple neutral_gains(const std::vector<density_triple>& samples, const colour_chain& chain);

// A frame's own estimate of its neutral, from its grey axis.
struct neutral_estimate {
    bool found = false;               // the frame holds enough film to judge
    density_triple gains{1.0f, 1.0f, 1.0f};
    float residual = 0.0f;            // log10: how far the bands' nearest greys stay from grey at those gains
    float confidence = 0.0f;          // 0..1: 1 for a frame with a true grey axis, 0 for one without greys
};

// Confidence at or above which an estimate is used.
inline constexpr float CONFIDENT = 0.5f;

// Estimates the gains that make the frame's greys grey: the frame in small blocks
// (grain averaged out; blocks across an edge left out), its film within `region`
// (neither bare film, nor opaque, nor thinner than the base, nor clipped at
// `clip_level`) in eight bands of density; in each band the quarter of blocks nearest grey
// at the gains so far, their median taken as the band's grey, and the gains solved
// over the bands by least squares, three times over. How far the bands' greys then
// stay from grey tells a frame with a real neutral axis (a few hundredths) from a
// colourful one without greys (a fifth or more): the confidence.
neutral_estimate estimate_neutral(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                                  const image_region& region, const colour_chain& chain,
                                  const std::array<float, 3>& clip_level);

// Whether gains this far from 1 suggest that a region was not neutral at all.
bool implausible_gains(const density_triple& gains);

}  // namespace lumaret
