#include "core/conversion/scene_output.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/image/image_operations.hpp"
#include "core/image/row_bands.hpp"
#include "core/image/srgb.hpp"
#include "core/settings/parameter_limits.hpp"

namespace lumaret {

namespace {

// The median of nine values by a fixed network of comparisons: the same value
// std::nth_element finds, without its branches.
float median_of_nine(std::array<float, 16>& v)
{
    const auto order = [&](int a, int b) {
        const float low = std::min(v[a], v[b]);
        v[b] = std::max(v[a], v[b]);
        v[a] = low;
    };
    order(1, 2), order(4, 5), order(7, 8), order(0, 1), order(3, 4), order(6, 7);
    order(1, 2), order(4, 5), order(7, 8), order(0, 3), order(5, 8), order(4, 7);
    order(3, 6), order(1, 4), order(2, 5), order(4, 7), order(4, 2), order(6, 4);
    order(4, 2);
    return v[4];
}

}  // namespace

float automatic_exposure_gain(const internal::image_base<float>& image, const std::function<bool(int x, int y)>& counts)
{
    const auto luminance_at = [&](int x, int y) {
        const float* p = image.row(y) + 3 * x;
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    };
    // A few hundred thousand pixels decide a percentile as well as all of them. Each
    // counts with the median of its neighbourhood: a speck of dust, white in the
    // positive (denser than any exposure the film can record), is no highlight, and
    // grain moves the median little.
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
    const int step = std::max(1, int(std::sqrt(double(pixels) / 250000.0)));
    const int speck = std::max(2, step);  // half the width of the largest speck passed over
    const int apart = 1 + speck / 2;      // between the neighbours read
    std::vector<float> luminance;
    luminance.reserve(pixels / std::size_t(step * step) + 1);
    std::array<float, 16> around{};  // at most 4 x 4 neighbours: speck / apart < 2
    for (int y = 0; y < image.height; y += step) {
        for (int x = 0; x < image.width; x += step) {
            if (counts && !counts(x, y))
                continue;
            std::size_t count = 0;
            for (int v = std::max(0, y - speck); v <= std::min(image.height - 1, y + speck); v += apart)
                for (int u = std::max(0, x - speck); u <= std::min(image.width - 1, x + speck); u += apart)
                    around[count++] = luminance_at(u, v);
            if (count == 9) {
                luminance.push_back(median_of_nine(around));
            } else {
                const auto middle = around.begin() + std::ptrdiff_t(count / 2);
                std::nth_element(around.begin(), middle, around.begin() + std::ptrdiff_t(count));
                luminance.push_back(*middle);
            }
        }
    }
    if (luminance.empty())
        return 1.0f;
    const auto high = luminance.begin() + std::ptrdiff_t(0.99 * double(luminance.size() - 1));
    std::nth_element(luminance.begin(), high, luminance.end());
    if (!(*high > 0.0f) || !std::isfinite(*high))
        return 1.0f;
    // Within the exposures the user could choose.
    return std::clamp(0.9f / *high, std::exp2(EXPOSURE_LOWEST), std::exp2(EXPOSURE_HIGHEST));
}

void finish_scene_positive(internal::image_base<float>& image, float gain, float gamma_exponent,
                           float saturation_factor, bool linear, int threads)
{
    const int samples = 3 * image.width;
    const bool saturate = std::fabs(saturation_factor - 1.0f) >= 0.01f;
    static const srgb_encoder encode(65535.0f);
    // Each row on its own, the rows shared among the cores.
    internal::in_bands(image.height, threads, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            float* row = image.row(y);
            for (int i = 0; i < samples; ++i)
                row[i] = std::min(std::max(0.0f, row[i] * gain), 1.0f);  // NaN, should one arise, becomes 0
            gamma_samples(row, samples, gamma_exponent);
            if (saturate)
                saturation_pixels(row, image.width, saturation_factor);
            for (int i = 0; i < samples; ++i) {
                const float value = std::min(std::max(0.0f, row[i]), 1.0f);
                row[i] = linear ? value * 65535.0f : encode(value);
            }
        }
    });
}

}  // namespace lumaret
