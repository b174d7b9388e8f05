// The per-pixel negative-to-positive chain, the hot loop of every conversion.
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "core/conversion.hpp"

namespace lumaret::internal {

namespace {

// One entry for each 16-bit value, so an unsigned short always indexes within a table.
constexpr int CURVE_SIZE = 65536;

// One channel's characteristic curve and its density limits. The samples are borrowed from the
// caller's film_curve, which must outlive the run.
struct channel_window {
    const float* curve;
    int count;
    float low;
    float high;
};

// Everything a run reads per pixel, prepared once.
struct conversion_run {
    // Points into the caller's lut or into the tables composed in convert; either must outlive the
    // worker threads.
    const float* densities[3];  // camera value -> density above the film base
    // Stored row by row: 3 x 6 with root terms, otherwise 3 x 3 in the first 9 places.
    float transform[18];
    float cct[18];
    channel_window windows[3];
    float increment;
    float exposure_low;
    float exposure_range;
    // Pixels have four components, of which the chain reads the first three.
    const unsigned short (*pixels)[4];
    int width;
};

// sqrt(a * b), with a negative product (a pixel thinner than the film base in one
// channel) counting as 0, as the calibration fit counts it.
inline float root_product(float a, float b)
{
    return std::sqrt(std::max(a * b, 0.0f));
}

// With ROOT, the input is extended by the roots of its pairwise products: (0.4, 0.9, 0.1) adds
// 0.6, 0.2 and 0.3. These terms scale in step with the input, so doubling a non-negative input
// doubles the output.
template <bool ROOT>
inline void apply_matrix(const float* matrix, const float (&input)[3], float (&output)[3])
{
    float features[6] = {input[0], input[1], input[2], 0.0f, 0.0f, 0.0f};
    if constexpr (ROOT) {
        features[3] = root_product(input[0], input[1]);
        features[4] = root_product(input[0], input[2]);
        features[5] = root_product(input[1], input[2]);
    }
    // Also the matrix's row stride, so the coefficients must be laid out for the same ROOT.
    constexpr int columns = ROOT ? 6 : 3;
    for (int r = 0; r < 3; ++r) {
        float sum = 0.0f;
        for (int k = 0; k < columns; ++k)
            sum += matrix[r * columns + k] * features[k];
        output[r] = sum;
    }
}

// When curve[v] == v throughout, looking up through the curve changes nothing and convert can use
// the lut directly.
bool is_identity(const unsigned short* curve)
{
    for (int v = 0; v < CURVE_SIZE; ++v)
        if (curve[v] != v)
            return false;
    return true;
}

// The start values take part in the result: the reported minimum is at most 1 and the maximum at
// least -1, whatever the pixels hold.
struct extremes {
    float minimum = 1.0f;
    float maximum = -1.0f;
};

// ROOT and CCT are template parameters so that the pixel loop carries no branch on them. Rows
// count from the region's top, which is output row 0. Each call writes only its own output rows
// and returns its own extremes, so bands can run side by side without a lock.
template <bool ROOT, bool CCT>
extremes convert_rows(const conversion_run& run, const float* base, const image_region& region, int first_row,
                      int end_row, image_base<float>& output)
{
    extremes found;
    const int columns = region.right - region.left;
    for (int i = first_row; i < end_row; ++i) {
        // Source rows lie a full frame width apart, however narrow the region: with width 100, top
        // 10 and left 5, output row 0 starts at pixel 1005.
        const unsigned short(*in)[4] = run.pixels + std::ptrdiff_t(region.top + i) * run.width + region.left;
        float* out = output.row(i);
        for (int j = 0; j < columns; ++j) {
            // transmission -> density above the film base (lookup table)
            const float camera[3] = {run.densities[0][in[j][0]], run.densities[1][in[j][1]],
                                     run.densities[2][in[j][2]]};
            // camera density -> Status M density of the stock (calibrated transform, then the stock's base)
            float status_m[3];
            apply_matrix<ROOT>(run.transform, camera, status_m);
            float exposure[3];
            for (int c = 0; c < 3; ++c) {
                // Status M density -> normalised exposure (characteristic curves)
                const channel_window& window = run.windows[c];
                // The base is added only after the matrix, which works on densities above it. Each
                // channel has its own density window, but all three share one exposure range,
                // which keeps them on a common scale.
                exposure[c] = interpolate(window.curve, window.count, run.increment, window.low, window.high,
                                          run.exposure_low, run.exposure_range, status_m[c] + base[c]);
            }
            // exposure -> colour-corrected positive
            float positive[3];
            if constexpr (CCT)
                apply_matrix<ROOT>(run.cct, exposure, positive);
            else
                std::copy(exposure, exposure + 3, positive);
            for (int c = 0; c < 3; ++c) {
                out[3 * j + c] = positive[c];
                found.minimum = std::min(found.minimum, positive[c]);
                found.maximum = std::max(found.maximum, positive[c]);
            }
        }
    }
    return found;
}

// Resolves the region, prepares the tables and limits, splits the rows over threads and merges
// their extremes. Everything the threads share is ready before the first one starts and is only
// read afterwards, apart from the output rows and each worker's own slot in found.
template <bool ROOT>
image_base<float> convert(const libraw_data_t& decoded, const tone_lut& lut, const float* transform,
                          const float* cct, const film_curve& curve, float dmin, float dmax,
                          const image_region& requested, float* minimum, float* maximum, int threads)
{
    image_region region = requested;
    // Works on a copy and must come before the output is made, whose size comes from the resolved
    // edges.
    update(region, decoded.sizes.width, decoded.sizes.height);
    image_base<float> output(region.right - region.left, region.bottom - region.top);

    image_limits limits;
    find_limits(dmin, dmax, curve, limits);

    // The output curve is the identity with the decoding profile; only another
    // curve needs tables of its own.
    const unsigned short* output_curve = decoded.color.curve;
    std::vector<float> composed;
    // Folds two lookups into one per pixel: if output_curve[100] is 140, a pixel value of 100
    // reads lut[c][140].
    if (!is_identity(output_curve)) {
        composed.resize(3 * CURVE_SIZE);
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < CURVE_SIZE; ++v)
                composed[std::size_t(c * CURVE_SIZE + v)] = lut[c][output_curve[v]];
    }
    conversion_run run{};
    // The three composed tables lie end to end. The vector must not be resized from here on, or
    // these pointers would dangle.
    for (int c = 0; c < 3; ++c)
        run.densities[c] = composed.empty() ? lut[c].data : composed.data() + c * CURVE_SIZE;
    const int size = ROOT ? 18 : 9;
    std::copy(transform, transform + size, run.transform);
    // Without cct the matrix stays zero and unread, because the rows lambda then picks the version
    // that copies the exposures.
    if (cct != nullptr)
        std::copy(cct, cct + size, run.cct);
    run.windows[0] = {curve.red.data, curve.red.length, limits.red_low, limits.red_high};
    run.windows[1] = {curve.green.data, curve.green.length, limits.green_low, limits.green_high};
    run.windows[2] = {curve.blue.data, curve.blue.length, limits.blue_low, limits.blue_high};
    run.increment = curve.increment;
    run.exposure_low = limits.exposure_low;
    run.exposure_range = limits.exposure_range;
    run.pixels = decoded.image;
    run.width = decoded.sizes.width;

    const auto rows = [&](int first, int end) {
        return cct != nullptr ? convert_rows<ROOT, true>(run, curve.base.data, region, first, end, output)
                              : convert_rows<ROOT, false>(run, curve.base.data, region, first, end, output);
    };
    const int height = output.height;
    // hardware_concurrency may return 0, which the clamp turns into one worker. The upper limit of
    // one worker per row means that no band is empty.
    const int workers = std::clamp(threads > 0 ? threads : int(std::thread::hardware_concurrency()), 1, height);
    std::vector<extremes> found(static_cast<std::size_t>(workers));
    std::vector<std::thread> pool;
    // Ten rows and three workers give bands 0..3, 3..6 and 6..10: each end is computed like the
    // next start, so no row is missed or done twice. The lambda copies w, which changes as the
    // loop goes on.
    for (int w = 1; w < workers; ++w)
        pool.emplace_back([&, w] { found[std::size_t(w)] = rows(w * height / workers, (w + 1) * height / workers); });
    // The calling thread does the first band itself, so one worker starts no thread at all.
    found[0] = rows(0, height / workers);
    // The joins must come before found is read and before the locals that the threads refer to go
    // away.
    for (std::thread& worker : pool)
        worker.join();

    extremes total;
    for (const extremes& part : found) {
        total.minimum = std::min(total.minimum, part.minimum);
        total.maximum = std::max(total.maximum, part.maximum);
    }
    // Either pointer may be null when the caller has no use for that value.
    if (minimum != nullptr)
        *minimum = total.minimum;
    if (maximum != nullptr)
        *maximum = total.maximum;
    return output;
}

}  // namespace

// Expects 3 x 3 matrices: 9 floats, row by row, for transform and for cct unless it is null.
image_base<float> convert_image_data_linear(const libraw_data_t& decoded, const tone_lut& lut, const float* transform,
                                            const float* cct, const film_curve& curve, float dmin, float dmax,
                                            const image_region& region, float* minimum, float* maximum, int threads)
{
    return convert<false>(decoded, lut, transform, cct, curve, dmin, dmax, region, minimum, maximum, threads);
}

// Expects 3 x 6 matrices of 18 floats, row by row; the last three columns weight the roots of
// channels 0 and 1, 0 and 2, and 1 and 2.
image_base<float> convert_image_data_root(const libraw_data_t& decoded, const tone_lut& lut, const float* transform,
                                          const float* cct, const film_curve& curve, float dmin, float dmax,
                                          const image_region& region, float* minimum, float* maximum, int threads)
{
    return convert<true>(decoded, lut, transform, cct, curve, dmin, dmax, region, minimum, maximum, threads);
}

}  // namespace lumaret::internal
