// The per-pixel negative-to-positive chain, the hot loop of every conversion.
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "core/conversion/conversion.hpp"
#include "core/conversion/scene_exposure.hpp"

namespace lumaret::internal {

namespace {

// One channel's characteristic curve, normalised to the run's exposure window and
// padded with its last value, so that a lookup needs no branch and no division.
struct channel_window {
    std::vector<float> normalised;
    float last_index;
    float low;
    float high;
};

// Everything a run reads per pixel, prepared once.
struct conversion_run {
    const float* densities[3];  // camera value -> density above the film base
    float gains[3];             // neutral balance of camera densities
    float transform[18];
    float cct[18];
    float base[3];
    channel_window windows[3];
    float per_increment;
    const image_base<unsigned short>* pixels;
};

channel_window window_for(const internal::buffer_container<float>& curve, float low, float high,
                          const image_limits& limits)
{
    channel_window window{{}, float(std::max(curve.length - 1, 0)), low, high};
    // An empty window (Dmin at or above Dmax) leaves nothing to scale.
    const float per_range = limits.exposure_range != 0.0f ? 1.0f / limits.exposure_range : 0.0f;
    for (int i = 0; i < curve.length; ++i)
        window.normalised.push_back((curve[i] - limits.exposure_low) * per_range);
    window.normalised.push_back(window.normalised.empty() ? 0.0f : window.normalised.back());
    window.normalised.push_back(window.normalised.back());
    return window;
}

// The scene model's table: relative linear exposure at each density, with no window
// (the curve's own ends bound it).
channel_window scene_window_for(const internal::buffer_container<float>& curve, float grey)
{
    channel_window window{{}, float(std::max(curve.length - 1, 0)), -INFINITY, INFINITY};
    for (int i = 0; i < curve.length; ++i)
        window.normalised.push_back(float(relative_exposure(curve[i], grey)));
    window.normalised.push_back(window.normalised.empty() ? 0.0f : window.normalised.back());
    window.normalised.push_back(window.normalised.back());
    return window;
}

// sqrt(a * b), with a negative product (a pixel thinner than the film base in one
// channel) counting as 0, as the calibration fit counts it.
inline float root_product(float a, float b)
{
    return std::sqrt(std::max(a * b, 0.0f));
}

struct extremes {
    float minimum = 1.0f;
    float maximum = -1.0f;
};

// Pixels go through the chain a short run at a time, one step for the whole run
// before the next, with each quantity in its own array: every step but the two
// table lookups is then the same arithmetic on consecutive floats, which the
// compiler turns into vector instructions.
constexpr int CHUNK = 256;

// The quantities of one short run of pixels, each in its own array.
struct chunk_arrays {
    alignas(64) float camera[3][CHUNK];    // camera density above the film base
    alignas(64) float density[3][CHUNK];   // Status M density of the stock
    alignas(64) float exposure[3][CHUNK];  // normalised exposure
    alignas(64) float positive[3][CHUNK];  // colour-corrected positive
    alignas(64) float roots[3][CHUNK];     // the square-root features of a matrix's inputs
};

// output = matrix x (input, and with ROOT the square roots of the input's products).
template <bool ROOT>
inline void apply_matrix(const float* matrix, const float (&input)[3][CHUNK], float (&roots)[3][CHUNK],
                         float (&output)[3][CHUNK], int count)
{
    constexpr int columns = ROOT ? 6 : 3;
    if constexpr (ROOT) {
        for (int j = 0; j < count; ++j) {
            roots[0][j] = root_product(input[0][j], input[1][j]);
            roots[1][j] = root_product(input[0][j], input[2][j]);
            roots[2][j] = root_product(input[1][j], input[2][j]);
        }
    }
    for (int r = 0; r < 3; ++r) {
        const float* row = matrix + r * columns;
        float* __restrict out = output[r];
        for (int j = 0; j < count; ++j)
            out[j] = row[0] * input[0][j] + row[1] * input[1][j] + row[2] * input[2][j];
        if constexpr (ROOT)
            for (int j = 0; j < count; ++j)
                out[j] += row[3] * roots[0][j] + row[4] * roots[1][j] + row[5] * roots[2][j];
    }
}

// The exposure at each Status M density: the interpolated table within the window,
// its ends beyond it.
inline void exposures(const channel_window& window, float per_increment, const float* __restrict densities,
                      float* __restrict result, int count)
{
    alignas(64) int index[CHUNK];
    alignas(64) float fraction[CHUNK];
    const float last = window.last_index;
    for (int j = 0; j < count; ++j) {
        float position = densities[j] * per_increment;
        position = position > 0.0f ? position : 0.0f;
        position = position < last ? position : last;
        index[j] = static_cast<int>(position);
        fraction[j] = position - float(index[j]);
    }
    const float* samples = window.normalised.data();
    alignas(64) float below[CHUNK];
    alignas(64) float above[CHUNK];
    for (int j = 0; j < count; ++j) {
        below[j] = samples[index[j]];
        above[j] = samples[index[j] + 1];
    }
    const float low = window.low;
    const float high = window.high;
    for (int j = 0; j < count; ++j) {
        const float inside = below[j] + (above[j] - below[j]) * fraction[j];
        const float capped = densities[j] >= high ? 1.0f : inside;
        result[j] = densities[j] <= low ? 0.0f : capped;
    }
}

// Smallest and largest sample, kept in eight lanes so that the search vectorises.
struct lane_extremes {
    static constexpr int LANES = 8;
    alignas(32) float minimum[LANES];
    alignas(32) float maximum[LANES];

    lane_extremes()
    {
        std::fill(minimum, minimum + LANES, 1.0f);
        std::fill(maximum, maximum + LANES, -1.0f);
    }

    void include(const float* __restrict values, int count)
    {
        int j = 0;
        for (; j + LANES <= count; j += LANES)
            for (int l = 0; l < LANES; ++l) {
                minimum[l] = std::min(minimum[l], values[j + l]);
                maximum[l] = std::max(maximum[l], values[j + l]);
            }
        for (; j < count; ++j) {
            minimum[0] = std::min(minimum[0], values[j]);
            maximum[0] = std::max(maximum[0], values[j]);
        }
    }

    extremes total() const
    {
        return {*std::min_element(minimum, minimum + LANES), *std::max_element(maximum, maximum + LANES)};
    }
};

// Compiled for AVX2 and for any x86-64, the faster chosen when the program loads.
// Sanitizer builds take one version: their runtime is not ready when the choice is made.
#ifdef LUMARET_SANITIZED
#define LUMARET_VECTOR_VERSIONS
#else
#define LUMARET_VECTOR_VERSIONS [[gnu::target_clones("avx2", "default")]]
#endif

template <bool ROOT, bool CCT>
LUMARET_VECTOR_VERSIONS extremes convert_rows(const conversion_run& run, const image_region& region, int first_row,
                                              int end_row, image_base<float>& output)
{
    lane_extremes found;
    chunk_arrays arrays;
    const int columns = region.right - region.left;
    for (int i = first_row; i < end_row; ++i) {
        const unsigned short* row = run.pixels->row(region.top + i) + 3 * region.left;
        float* out_row = output.row(i);
        for (int first = 0; first < columns; first += CHUNK) {
            const int count = std::min(CHUNK, columns - first);
            const unsigned short* in = row + 3 * first;
            float* out = out_row + 3 * first;

            // transmission -> density above the film base (lookup table)
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < count; ++j)
                    arrays.camera[c][j] = run.densities[c][in[3 * j + c]] * run.gains[c];
            // camera density -> Status M density of the stock (calibrated transform, then the stock's base)
            apply_matrix<ROOT>(run.transform, arrays.camera, arrays.roots, arrays.density, count);
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < count; ++j)
                    arrays.density[c][j] += run.base[c];
            // Status M density -> exposure (characteristic curves)
            for (int c = 0; c < 3; ++c)
                exposures(run.windows[c], run.per_increment, arrays.density[c], arrays.exposure[c], count);
            // exposure -> colour-corrected positive
            if constexpr (CCT)
                apply_matrix<ROOT>(run.cct, arrays.exposure, arrays.roots, arrays.positive, count);
            const auto& positive = CCT ? arrays.positive : arrays.exposure;

            for (int j = 0; j < count; ++j)
                for (int c = 0; c < 3; ++c)
                    out[3 * j + c] = positive[c][j];
            for (int c = 0; c < 3; ++c)
                found.include(positive[c], count);
        }
    }
    return found.total();
}

template <bool ROOT>
image_base<float> convert(const image_base<unsigned short>& frame, const conversion_recipe& recipe,
                          const density_triple& gains, const image_region& requested, float* minimum,
                          float* maximum, int threads)
{
    image_region region = requested;
    update(region, frame.width, frame.height);
    image_base<float> output(region.right - region.left, region.bottom - region.top);

    const configuration& settings = recipe.settings;
    const film_curve& curve = recipe.curve;
    image_limits limits;
    find_limits(settings.Dmin_offset, settings.Dmax, curve, limits);

    conversion_run run{};
    for (int c = 0; c < 3; ++c)
        run.densities[c] = recipe.lut[std::size_t(c)].data;
    const int size = ROOT ? 18 : 9;
    std::copy(recipe.transform.data, recipe.transform.data + size, run.transform);
    const float* cct = recipe.colour_correction();
    if (cct != nullptr)
        std::copy(cct, cct + size, run.cct);
    // A monochrome film's grey curve, window and base serve all three channels.
    const bool colour = !curve.monochrome();
    const internal::buffer_container<float>* layers[3] = {&curve.red, colour ? &curve.green : &curve.red,
                                                          colour ? &curve.blue : &curve.red};
    if (settings.model == color_model::scene) {
        const float grey = grey_log_exposure(curve);
        for (int c = 0; c < 3; ++c)
            run.windows[c] = scene_window_for(*layers[c], grey);
    } else {
        run.windows[0] = window_for(curve.red, limits.red_low, limits.red_high, limits);
        run.windows[1] = colour ? window_for(curve.green, limits.green_low, limits.green_high, limits)
                                : run.windows[0];
        run.windows[2] = colour ? window_for(curve.blue, limits.blue_low, limits.blue_high, limits)
                                : run.windows[0];
    }
    std::copy(gains.begin(), gains.end(), run.gains);
    run.per_increment = 1.0f / curve.increment;
    for (int c = 0; c < 3; ++c)
        run.base[c] = curve.base[colour ? c : 0];
    run.pixels = &frame;

    const auto rows = [&](int first, int end) {
        return cct != nullptr ? convert_rows<ROOT, true>(run, region, first, end, output)
                              : convert_rows<ROOT, false>(run, region, first, end, output);
    };
    const int height = output.height;
    const int workers = std::clamp(threads > 0 ? threads : int(std::thread::hardware_concurrency()), 1, height);
    std::vector<extremes> found(static_cast<std::size_t>(workers));
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back([&, w] { found[std::size_t(w)] = rows(w * height / workers, (w + 1) * height / workers); });
    found[0] = rows(0, height / workers);
    for (std::thread& worker : pool)
        worker.join();

    extremes total;
    for (const extremes& part : found) {
        total.minimum = std::min(total.minimum, part.minimum);
        total.maximum = std::max(total.maximum, part.maximum);
    }
    if (minimum != nullptr)
        *minimum = total.minimum;
    if (maximum != nullptr)
        *maximum = total.maximum;
    return output;
}

}  // namespace

image_base<float> convert_pixels(const image_base<unsigned short>& frame, const conversion_recipe& recipe,
                                 const density_triple& gains, const image_region& region, float* minimum,
                                 float* maximum, int threads)
{
    return recipe.root() ? convert<true>(frame, recipe, gains, region, minimum, maximum, threads)
                         : convert<false>(frame, recipe, gains, region, minimum, maximum, threads);
}

}  // namespace lumaret::internal
