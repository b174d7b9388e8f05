/*
 * Judges a frame by its block averages: blocks clipped in every channel or dark in one are left
 * out, and the result is the thinner blocks' share of the rest.
 */
#include "core/film_base/clear_frame.hpp"

#include <cmath>

#include "core/film_base/block_summary.hpp"

namespace lumaret {

float share_thinner_than(const camera_frame& frame, const density_triple& base)
{
    constexpr float THINNER = 0.1f;   // beyond vignetting and grain
    const block_summary summary = summarise_blocks(frame);
    std::size_t film = 0, thinner = 0;
    for (const block_statistics& block : summary.blocks) {
        if (block.clipped == ALL_CHANNELS_CLIPPED)
            continue;
        bool dark = false, thin = false;
        for (std::size_t c = 0; c < 3; ++c) {
            dark = dark || block.mean[c] < DARK;
            // At base 0.45 a mean of 32768, density 0.30, counts as thinner.
            thin = thin || std::log10(65535.0f / std::max(block.mean[c], 1.0f)) < base[c] - THINNER;
        }
        if (dark)
            continue;
        ++film;
        thinner += thin;
    }
    return film == 0 ? 0.0f : float(thinner) / float(film);
}

}  // namespace lumaret
