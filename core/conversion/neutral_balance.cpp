/*
 * Finds the red and blue gains, relative to green, that turn the greys of a negative grey in the
 * positive, and works wholly on camera densities above the film base. The solver takes grey
 * samples and searches for the two gains that minimise the colour cast the chain reports for them.
 * The estimator has no samples to start from, so it reduces the frame to small blocks, picks
 * likely greys per density band and alternates between picking and solving. Two small checks sit
 * beside them: whether a density shows exposure, and whether gains lie in a believable range.
 */
#include "core/conversion/neutral_balance.hpp"

#include <algorithm>
#include <cmath>

namespace lumaret {

namespace {

// Density above the base that counts as exposure. The two users differ: holds_image needs one
// channel above it, film_blocks needs all three.
constexpr float EXPOSED = 0.05f;

// Visits the camera values of every step-th pixel of every step-th row of a region.
template <typename Visit>
void for_each_pixel(const internal::image_base<unsigned short>& frame, const image_region& region, int step,
                    Visit visit)
{
    // The region is half open: its right column and bottom row are not visited, so an empty region
    // makes no call.
    for (int y = region.top; y < region.bottom; y += step) {
        const unsigned short* row = frame.row(y);
        for (int x = region.left; x < region.right; x += step)
            visit(row + 3 * x);
    }
}

// Red minus green and blue minus green of every sample's output at gains (kr, kb).
std::vector<double> residuals(const std::vector<density_triple>& samples, double kr, double kb,
                              const colour_chain& chain)
{
    // Sample i fills entries 2i and 2i + 1. The solver subtracts and multiplies such vectors entry
    // by entry, so the order must stay the same in every call.
    std::vector<double> result;
    result.reserve(2 * samples.size());
    for (const density_triple& s : samples) {
        const std::array<double, 2> cast = chain.cast({kr * s[0], s[1], kb * s[2]});
        result.push_back(cast[0]);
        result.push_back(cast[1]);
    }
    return result;
}

double squares(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v * v;
    return sum;
}

// A small block of the frame: its mean camera densities above the base and how much
// they vary within it.
struct block {
    density_triple density;
    float spread;  // the largest standard deviation of a channel's density
};

std::vector<block> film_blocks(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                               const image_region& region, const std::array<float, 3>& clip_level)
{
    const int width = region.right - region.left, height = region.bottom - region.top;
    // About 20000 blocks, of at most 8 x 8 samples each.
    const int side = std::max(2, int(std::sqrt(double(width) * double(height) / 20000.0)));
    // Samples inside a block are thinned as blocks grow. A region of 2560 x 2000 gives side 16 and
    // stride 2, so 64 of a block's 256 pixels are read.
    const int stride = std::max(1, side / 8);
    std::vector<block> blocks;
    // Only whole blocks are taken. A strip narrower than one side at the right or bottom is left
    // out, and a region smaller than a block yields none.
    for (int top = region.top; top + side <= region.bottom; top += side)
        for (int left = region.left; left + side <= region.right; left += side) {
            double sums[3]{}, squares_of[3]{};
            int count = 0;
            bool usable = true;
            for (int y = top; y < top + side && usable; y += stride) {
                const unsigned short* pixel = frame.row(y) + 3 * left;
                for (int x = 0; x < side; x += stride, pixel += 3 * stride) {
                    for (int c = 0; c < 3; ++c) {
                        // One channel within 0.5 % of its clip level rejects the whole block,
                        // since a clipped value no longer tells the density. The break leaves sums
                        // incomplete, which is harmless because the block is skipped below.
                        if (float(pixel[c]) >= 0.995f * clip_level[std::size_t(c)]) {
                            usable = false;
                            break;
                        }
                        const double d = lut[std::size_t(c)][pixel[c]];
                        sums[c] += d;
                        squares_of[c] += d * d;
                    }
                    ++count;
                }
            }
            if (!usable || count == 0)
                continue;
            block b{};
            for (int c = 0; c < 3; ++c) {
                const double mean = sums[c] / count;
                b.density[std::size_t(c)] = float(mean);
                // Variance is the mean square less the squared mean. Rounding can make it slightly
                // negative on an even patch, and the inner max keeps the root from becoming NaN.
                b.spread = std::max(b.spread, float(std::sqrt(std::max(squares_of[c] / count - mean * mean, 0.0))));
            }
            // Film of the picture: neither bare film, nor opaque, nor thinner than the base.
            const density_triple& d = b.density;
            const bool exposed = d[0] > EXPOSED && d[1] > EXPOSED && d[2] > EXPOSED;
            const bool thinner = d[0] < 0.0f || d[1] < 0.0f || d[2] < 0.0f;
            if (exposed && !thinner && is_film(d))
                blocks.push_back(b);
        }
    // A block across an edge mixes two colours into a third: only the smoother ones count.
    if (blocks.size() > 16) {
        std::vector<float> spreads;
        for (const block& b : blocks)
            spreads.push_back(b.spread);
        // The limit follows the frame's own grain: a median spread of 0.02 allows 0.05. The added
        // 0.01 keeps blocks when the median is close to 0.
        const auto middle = spreads.begin() + std::ptrdiff_t(spreads.size() / 2);
        std::nth_element(spreads.begin(), middle, spreads.end());
        const float limit = 2.0f * *middle + 0.01f;
        blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [&](const block& b) { return b.spread > limit; }),
                     blocks.end());
    }
    return blocks;
}

// Takes a copy because nth_element reorders it. The input must not be empty; for an even count the
// upper middle value is returned, so 1, 2, 3, 4 gives 3.
float median_of(std::vector<float> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

bool holds_image(const density_triple& above_base)
{
    return above_base[0] > EXPOSED || above_base[1] > EXPOSED || above_base[2] > EXPOSED;
}

// Averages the densities of the pixels, not the density of their average, which would differ
// because the table is applied before summing. An empty region gives zeros, which holds_image then
// reports as bare film.
density_triple region_camera_density(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                                     const image_region& region)
{
    double sums[3]{};
    std::size_t count = 0;
    for_each_pixel(frame, region, 1, [&](const unsigned short* pixel) {
        for (int c = 0; c < 3; ++c)
            sums[c] += lut[std::size_t(c)][pixel[c]];
        ++count;
    });
    if (count == 0)
        return {};
    return {float(sums[0] / double(count)), float(sums[1] / double(count)), float(sums[2] / double(count))};
}

density_triple neutral_gains(const std::vector<density_triple>& samples, const colour_chain& chain)
{
    if (samples.empty() || !chain.colour())
        return {1.0f, 1.0f, 1.0f};
    // Levenberg-Marquardt on two unknowns, with central differences: the output is
    // monotone in each gain, so the sum of squares has one valley, but a flat toe or
    // shoulder can leave a slope of 0.
    constexpr double LOWEST = 0.05, HIGHEST = 20.0, STEP = 1e-5;
    // k holds the red and blue gains, starting from no change. Only a step that lowers the sum of
    // squares replaces it, so the result is never worse than gains of 1.
    double k[2] = {1.0, 1.0};
    double lambda = 1e-3;
    std::vector<double> current = residuals(samples, k[0], k[1], chain);
    for (int iteration = 0; iteration < 100 && squares(current) > 1e-16; ++iteration) {
        std::vector<double> jacobian[2];
        for (int p = 0; p < 2; ++p) {
            double up[2] = {k[0], k[1]}, down[2] = {k[0], k[1]};
            up[p] += STEP;
            down[p] -= STEP;
            const std::vector<double> above = residuals(samples, up[0], up[1], chain);
            const std::vector<double> below = residuals(samples, down[0], down[1], chain);
            for (std::size_t i = 0; i < above.size(); ++i)
                jacobian[p].push_back((above[i] - below[i]) / (2.0 * STEP));
        }
        // The normal equations: a is the Jacobian's transpose times itself, g the transpose times
        // the current residuals.
        double a[2][2]{}, g[2]{};
        for (std::size_t i = 0; i < current.size(); ++i)
            for (int p = 0; p < 2; ++p) {
                g[p] += jacobian[p][i] * current[i];
                for (int q = 0; q < 2; ++q)
                    a[p][q] += jacobian[p][i] * jacobian[q][i];
            }
        bool improved = false;
        // A rejected step raises the damping tenfold and tries again from the same point, which
        // shortens the step and turns it towards steepest descent. An accepted one lowers the
        // damping for the next iteration.
        while (!improved && lambda < 1e10) {
            // The 1e-12 keeps the diagonal above 0 where a gain has no effect on the output, so
            // the division by the determinant stays defined.
            const double m00 = a[0][0] * (1.0 + lambda) + 1e-12, m11 = a[1][1] * (1.0 + lambda) + 1e-12;
            const double determinant = m00 * m11 - a[0][1] * a[1][0];
            const double next[2] = {std::clamp(k[0] - (m11 * g[0] - a[0][1] * g[1]) / determinant, LOWEST, HIGHEST),
                                    std::clamp(k[1] - (m00 * g[1] - a[1][0] * g[0]) / determinant, LOWEST, HIGHEST)};
            std::vector<double> trial = residuals(samples, next[0], next[1], chain);
            if (squares(trial) < squares(current)) {
                k[0] = next[0];
                k[1] = next[1];
                current = std::move(trial);
                lambda = std::max(lambda / 10.0, 1e-12);
                improved = true;
            } else {
                lambda *= 10.0;
            }
        }
        // No damping gave a lower sum: the gains already held are the answer.
        if (!improved)
            break;
    }
    return {float(k[0]), 1.0f, float(k[1])};
}

neutral_estimate estimate_neutral(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                                  const image_region& region, const colour_chain& chain,
                                  const std::array<float, 3>& clip_level)
{
    constexpr std::size_t BANDS = 8;
    neutral_estimate estimate;
    if (!chain.colour())
        return estimate;
    std::vector<block> blocks = film_blocks(frame, lut, region, clip_level);
    // Fewer than 64 blocks, eight for each band, are too few to judge: found stays false and the
    // gains stay 1.
    if (blocks.size() < 8 * BANDS)
        return estimate;
    // Bands of equal counts along the green density, lightest to densest.
    std::sort(blocks.begin(), blocks.end(), [](const block& a, const block& b) { return a.density[1] < b.density[1]; });
    // The last band also takes the remainder: 70 blocks make seven bands of 8 and one of 14.
    const std::size_t per_band = blocks.size() / BANDS;

    density_triple gains{1.0f, 1.0f, 1.0f};
    std::vector<density_triple> greys;
    // The first round picks greys at gains of 1, later ones at the gains just solved. The greys
    // stay raw camera densities, so each solution replaces the previous gains and must not be
    // multiplied into them.
    for (int round = 0; round < 3; ++round) {
        greys.clear();
        for (std::size_t band = 0; band < BANDS; ++band) {
            const std::size_t first = band * per_band;
            const std::size_t end = band + 1 == BANDS ? blocks.size() : first + per_band;
            std::vector<std::pair<double, std::size_t>> distances;
            for (std::size_t i = first; i < end; ++i) {
                const density_triple& d = blocks[i].density;
                const std::array<double, 2> cast = chain.cast({gains[0] * d[0], d[1], gains[2] * d[2]});
                distances.emplace_back(std::hypot(cast[0], cast[1]), i);
            }
            const std::size_t quarter = std::max<std::size_t>(1, distances.size() / 4);
            // Only a partition is needed: the first quarter entries become the nearest to grey, in
            // no particular order.
            std::nth_element(distances.begin(), distances.begin() + std::ptrdiff_t(quarter - 1), distances.end());
            density_triple grey{};
            for (std::size_t c = 0; c < 3; ++c) {
                std::vector<float> values;
                for (std::size_t q = 0; q < quarter; ++q)
                    values.push_back(blocks[distances[q].second].density[c]);
                // Each channel has its own median, so one odd block cannot pull the band's grey
                // away.
                grey[c] = median_of(values);
            }
            greys.push_back(grey);
        }
        gains = neutral_gains(greys, chain);
    }
    double sum = 0.0;
    for (const density_triple& grey : greys) {
        const std::array<double, 2> cast = chain.cast({gains[0] * grey[0], grey[1], gains[2] * grey[2]});
        sum += cast[0] * cast[0] + cast[1] * cast[1];
    }
    estimate.found = true;
    estimate.gains = gains;
    // Root mean square over both differences of all eight bands. A residual of 0.05 or less gives
    // confidence 1, 0.10 gives 0.5, which is the CONFIDENT threshold, and 0.15 or more gives 0.
    estimate.residual = float(std::sqrt(sum / double(2 * greys.size())));
    // A true grey axis stays within a few hundredths; colourful frames without a grey
    // stay a fifth or more away.
    estimate.confidence = std::clamp(1.0f - (estimate.residual - 0.05f) / 0.1f, 0.0f, 1.0f);
    return estimate;
}

// Exactly 0.5 and 2 still pass. The solver may go as far as 0.05 and 20, so its results can fail
// here.
bool implausible_gains(const density_triple& gains)
{
    return std::any_of(gains.begin(), gains.end(), [](float gain) { return gain < 0.5f || gain > 2.0f; });
}

}  // namespace lumaret
