/*
 * Measures how much of a region's film the sensor clipped and puts the result into words.
 * clipped_film_share visits the region on a grid, leaves out pixels as bright as open light and
 * returns one fraction per channel. The two warning functions take such fractions and share
 * channels_above to name the channels; when it names none, the warning is empty.
 */
#include "core/film_base/sensor_clipping.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace lumaret {

namespace {

constexpr const char* CHANNELS[] = {"red", "green", "blue"};

// "red", "red and blue", "red, green and blue" for the channels above `threshold`.
std::string channels_above(const std::array<float, 3>& shares, float threshold)
{
    std::vector<std::string> names;
    for (std::size_t c = 0; c < 3; ++c)
        if (shares[c] > threshold)
            names.emplace_back(CHANNELS[c]);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

}  // namespace

std::array<float, 3> clipped_film_share(const camera_frame& frame, const image_region& region,
                                        const density_triple& base_density)
{
    float clip_at[3], light_above[3];
    for (std::size_t c = 0; c < 3; ++c) {
        clip_at[c] = CLIP_MARGIN * frame.clip_level[c];
        // Film lets through at most what its base does: noise and fall-off aside.
        const float base_value = 65535.0f * std::pow(10.0f, -base_density[c]);
        // The cap matters for a thin base: at density 0 the limit would be about 70122, which no
        // 16-bit sample reaches, and open light would count as film.
        light_above[c] = std::min(clip_at[c], 1.07f * base_value);
    }
    // A quarter of a million samples tell a share of half a percent well enough.
    const double pixels = double(region.right - region.left) * double(region.bottom - region.top);
    // 6000 x 4000 pixels give sqrt(96) = 9.8, cut to 9, so the grid takes 667 x 445 samples. A
    // small region would give 0 and the loops would not advance, hence the floor of 1.
    const int step = std::max(1, int(std::sqrt(pixels / 250000.0)));
    std::size_t film = 0;
    std::array<std::size_t, 3> clipped{};
    for (int y = region.top; y < region.bottom; y += step) {
        const unsigned short* row = frame.pixels.row(y);
        for (int x = region.left; x < region.right; x += step) {
            const unsigned short* pixel = row + 3 * x;
            const bool light = float(pixel[0]) >= light_above[0] && float(pixel[1]) >= light_above[1] &&
                               float(pixel[2]) >= light_above[2];
            if (light)
                continue;
            ++film;
            // light_above is at most clip_at, so a pixel clipped in all three channels was skipped
            // above; one counted here is clipped in two at most.
            for (std::size_t c = 0; c < 3; ++c)
                clipped[c] += float(pixel[c]) >= clip_at[c];
        }
    }
    std::array<float, 3> shares{};
    // A region without film yields 0 in each channel, and so no warning, instead of a division by
    // zero.
    for (std::size_t c = 0; c < 3; ++c)
        shares[c] = film > 0 ? float(double(clipped[c]) / double(film)) : 0.0f;
    return shares;
}

std::string base_clip_warning(const std::string& file, const std::array<float, 3>& clipped)
{
    const std::string channels = channels_above(clipped, 0.01f);
    if (channels.empty())
        return {};
    return fmt::format("the film base of \"{}\" reaches the sensor's clip level in {}: scan with less exposure", file,
                       channels);
}

std::string frame_clip_warning(const std::string& file, const std::array<float, 3>& clipped)
{
    constexpr float THRESHOLD = 0.005f;
    const std::string channels = channels_above(clipped, THRESHOLD);
    if (channels.empty())
        return {};
    // One figure stands for all the named channels: 1.2 % in red and 2.5 % in green are reported
    // as 2.5 % in red and green.
    const float largest = *std::max_element(clipped.begin(), clipped.end());
    return fmt::format("{:.1f} % of the samples of \"{}\" reach the sensor's clip level in {}: scan with less "
                       "exposure",
                       100.0f * largest, file, channels);
}

}  // namespace lumaret
