/*
 * Fits the matrices that carry measured film densities onto a colour target's reference values,
 * and measures how well they fit. calibration_matrix turns camera values into density features and
 * fits the density transforms; apply_transform predicts densities from them, and color_transform
 * or scene_color_transform takes such densities through the film curves and fits colours. Both
 * stages share one solver, calculate_transform_matrix, which gets a 3 x 3 and a 3 x 6 matrix from
 * the same features. Two layouts meet here: features and predictions are channel-major, targets
 * and references patch-major, so the index order of each loop matters.
 */
#include "core/calibration/transform_fitting.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/calibration/mean_difference_fit.hpp"
#include "core/image/opencv_threads.hpp"
#include "core/conversion/scene_exposure.hpp"
#include "core/image/cie_lab.hpp"
#include "core/image/srgb.hpp"

namespace lumaret {

namespace calibration {

// Three consecutive values make one patch, so the first patch is 29684, 20794, 17311. The fits
// divide by 65535 themselves, which makes that patch about 0.453, 0.317, 0.264.
const std::array<double, 72> SRGB_REFERENCE{
    29684, 20794, 17311, 51033, 37831, 33071, 23285, 31447, 40035, 23061, 27664, 16548, 33299, 32893, 45254,
    23760, 48805, 44209, 57637, 31797, 12000, 17444, 23445, 43738, 50970, 21055, 24945, 24062, 14904, 27134,
    40800, 48564, 16148, 59221, 41533, 10089, 9090,  16275, 37805, 17200, 38272, 19051, 46236, 12506, 14638,
    61244, 50998, 5069,  49611, 21580, 38695, 0,     35002, 43613, 62954, 63018, 62371, 51492, 51965, 52019,
    41301, 41847, 41958, 31014, 31145, 31239, 21187, 21613, 22046, 12507, 12685, 13032};

}  // namespace calibration

namespace {

// Indexed in the red, green, blue order of the data, for the error messages.
const char* const CHANNELS[] = {"red", "green", "blue"};

// sqrt(a * b), a negative product counting as 0: a patch a little clearer than the
// film base in one channel must not make the features NaN (the conversion uses the
// same rule).
double root_product(double a, double b)
{
    // For -0.02 and 0.5 the product is -0.01 and the result 0. Two negative values still give a
    // positive root: -0.02 and -0.08 give 0.04.
    return std::sqrt(std::max(a * b, 0.0));
}

// Rows 3 to 5 of a 6 x N channel-major feature matrix from its rows 0 to 2.
void add_root_features(double* features, std::size_t n)
{
    // Each root is of degree one: doubling r, g and b doubles the roots too, so a matrix on these
    // rows scales with exposure like a plain 3 x 3. The order red-green, red-blue, green-blue
    // fixes the meaning of matrix columns 3 to 5 and has to be the same wherever such a matrix is
    // applied.
    for (std::size_t j = 0; j < n; ++j) {
        const double r = features[j], g = features[n + j], b = features[2 * n + j];
        features[3 * n + j] = root_product(r, g);
        features[4 * n + j] = root_product(r, b);
        features[5 * n + j] = root_product(g, b);
    }
}

// Stops a degenerate fit here, with `what` naming the matrix in the message, before its values can
// spread into predictions and colours as NaN.
void require_finite(const double* values, std::size_t count, const char* what)
{
    if (!std::all_of(values, values + count, [](double v) { return std::isfinite(v); }))
        throw std::runtime_error(fmt::format("The fitted {} holds values that are not finite numbers.", what));
}

// Least squares of M x features = targets for the first `columns` feature rows.
void fit(const cv::Mat& features, const cv::Mat& targets, int columns, double* matrix)
{
    // A view on the caller's rows, not a copy: 3 columns take the plain channels, 6 take the roots
    // as well, so one feature buffer serves both fits.
    const cv::Mat inputs = features.rowRange(0, columns);  // columns x N
    cv::Mat pseudo_inverse;                                // columns x N
    // With one patch per row the system is overdetermined, and the pseudo-inverse gives its
    // least-squares solution. Going through the singular values keeps this working when features
    // depend on each other or patches are fewer than columns; the result is then the solution of
    // smallest norm.
    cv::invert(inputs.t(), pseudo_inverse, cv::DECOMP_SVD);
    // The solution for patches in rows is pseudo_inverse x targets, columns x 3. This is its
    // transpose, so that each output channel has a row and the matrix multiplies a feature column
    // from the left.
    const cv::Mat result = targets.t() * pseudo_inverse.t();  // 3 x columns
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < columns; ++k)
            matrix[r * columns + k] = result.at<double>(r, k);
}

// Refines a scene colour correction for the mean dE*ab of the patches rather than
// the squares of linear differences, which let the bright patches decide. Still a
// matrix on linear features without offset, so exposure invariance holds.
void refine_for_colour_difference(const std::vector<double>& features, std::size_t n,
                                  const std::vector<double>& linear_targets, int columns, double* matrix)
{
    // The reference colours do not change during the search, so their Lab values are computed once
    // here; the predicted colours are recomputed for each set of trial values.
    mean_difference_problem problem;
    for (std::size_t j = 0; j < n; ++j)
        problem.target_lab.push_back(
            lab_from_linear_srgb({linear_targets[3 * j], linear_targets[3 * j + 1], linear_targets[3 * j + 2]}));
    // `values` is a row-major 3 x columns matrix like `matrix`. The colours are reset to zero on
    // each call because the loops add to them. The lambda holds references to this function's
    // arguments, so it must not be used after the return.
    problem.predict = [&](const std::vector<double>& values, std::vector<linear_colour>& colours) {
        colours.assign(n, {});
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t c = 0; c < 3; ++c)
                for (std::size_t k = 0; k < std::size_t(columns); ++k)
                    colours[j][c] += values[c * std::size_t(columns) + k] * features[k * n + j];
    };
    // The search starts from the matrix passed in, so the caller has to fill it with the
    // least-squares fit first. The refined values then overwrite it.
    std::vector<double> parameters(matrix, matrix + 3 * columns);
    minimise_mean_difference(problem, parameters);
    std::copy(parameters.begin(), parameters.end(), matrix);
}

}  // namespace

// Camera values become densities above the film base, and so do the reference values, so that bare
// film is 0 on both sides and the matrices need no offset. Every size and sign is checked before
// the fit, since the solver works on raw pointers.
void calibration_matrix(const std::vector<double>& measured, const std::vector<double>& film_base,
                        const std::vector<double>& reference, int patches, std::vector<double>& transform_linear,
                        std::vector<double>& transform_polynomial, std::vector<double>& features,
                        std::vector<double>& relative_reference)
{
    // Emptied before the checks, so that a throw from one of them does not leave the matrices of
    // an earlier fit behind.
    transform_linear.clear();
    transform_polynomial.clear();
    if (film_base.size() != 3)
        throw std::runtime_error(fmt::format("The film base vector should contain {} elements but contains {} values.",
                                             3, film_base.size()));
    if (measured.size() % 3 != 0)
        throw std::runtime_error(fmt::format(
            "The number of elements in the measured RGB vector ({}) should be a multiple of {}", measured.size(), 3));
    if (reference.size() % 3 != 0)
        throw std::runtime_error(fmt::format(
            "The number of elements in the reference density vector ({}) should be a multiple of {}",
            reference.size(), 3));
    const std::size_t n = measured.size() / 3;
    // The reference carries one row more than there are patches, the film base: 24 patches need 25
    // rows, or 75 values.
    if (reference.size() / 3 != n + 1)
        throw std::runtime_error(fmt::format(
            "The number of detected color patches ({}) and measured densities ({}) do not match. The measured "
            "density file should contain Status M densities for all color patches plus the film base density as "
            "the last measurement.",
            n, reference.size() / 3));
    if (patches < 0 || std::size_t(patches) > n)
        throw std::runtime_error(fmt::format(
            "The number of calibration patches ({}) must not exceed the number of detected patches({})", patches, n));

    // Densities are logarithms: a value of 0 (or less) has none.
    for (int c = 0; c < 3; ++c)
        if (!(film_base[std::size_t(c)] > 0.0))
            throw std::runtime_error(fmt::format("The film base value of the {} channel is {}; it must be positive.",
                                                 CHANNELS[c], film_base[std::size_t(c)]));
    features.assign(6 * n, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t c = 0; c < 3; ++c) {
            const double value = measured[3 * j + c];
            // Written as a negation so that NaN, for which every comparison is false, is rejected
            // too. The message counts patches from 1.
            if (!(value > 0.0))
                throw std::runtime_error(fmt::format(
                    "The measured value of patch {} in the {} channel is {}; it must be positive.", j + 1,
                    CHANNELS[c], value));
            // Density above the base is the log10 of base over value: a base of 4000 and a patch
            // of 400 give 1.0. A patch brighter than the base gives a negative density, which is
            // allowed.
            features[c * n + j] = std::log10(film_base[c]) - std::log10(value);
        }
    // Needs the three channel rows complete, as it reads them to fill the other three.
    add_root_features(features.data(), n);

    relative_reference.resize(3 * n);
    // Row n is the film base, subtracted channel by channel: a patch of 1.50 over a base of 0.25
    // becomes 1.25. The layout stays patch-major, as the solver expects of its targets.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t c = 0; c < 3; ++c)
            relative_reference[3 * k + c] = reference[3 * k + c] - reference[3 * n + c];

    // The solver writes through bare pointers and cannot grow the vectors, so they get their full
    // size first.
    transform_linear.resize(9);
    transform_polynomial.resize(18);
    calculate_transform_matrix(features.data(), features.size(), relative_reference.data(), relative_reference.size(),
                               transform_linear.data(), transform_polynomial.data(), nullptr);
}

// The caller provides room for 9 values in `linear`, 18 in `polynomial` and, unless it is null,
// y_length in `fitted`. Both matrices are written row by row, one row per output channel.
void calculate_transform_matrix(const double* x, std::size_t x_length, const double* y, std::size_t y_length,
                                double* linear, double* polynomial, double* fitted)
{
    // Both lengths have to give the same number of patches: for 24 patches, 144 values in x and 72
    // in y.
    const std::size_t n = y_length / 3;
    if (n != x_length / 6)
        throw std::runtime_error(
            fmt::format("The number of elements in x ({}) and y ({}) arrays do not match.", x_length, y_length));
    if (y_length % 3 != 0)
        throw std::runtime_error(fmt::format("The number of elements in y ({}) must be a multiple of {}", y_length, 3));

    // These headers wrap the callers' arrays without copying. The casts are needed because cv::Mat
    // takes a non-const pointer; the data is only read.
    const cv::Mat features(6, int(n), CV_64F, const_cast<double*>(x));
    const cv::Mat targets(int(n), 3, CV_64F, const_cast<double*>(y));
    // Two independent fits: the 3 x 3 is not the left half of the 3 x 6, since the root columns
    // change the best weights of the plain ones.
    fit(features, targets, 3, linear);
    fit(features, targets, 6, polynomial);
    require_finite(linear, 9, "linear transform");
    require_finite(polynomial, 18, "root-polynomial transform");
    if (fitted != nullptr) {
        // Wraps the polynomial matrix just fitted, so this has to follow the fit. Transposing the
        // 3 x N product gives one row per patch, the layout of y, so `fitted` can be compared with
        // the targets value by value.
        const cv::Mat matrix(3, 6, CV_64F, polynomial);
        const cv::Mat outputs = (matrix * features).t();  // N x 3
        for (std::size_t j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c)
                fitted[3 * j + std::size_t(c)] = outputs.at<double>(int(j), c);
    }
}

void apply_transform(const std::vector<double>& features, const std::vector<double>& matrix,
                     std::vector<double>& predictions)
{
    if (features.size() % 3 != 0)
        throw std::runtime_error(
            fmt::format("The number of x values ({}) must be a multiple of {}", features.size(), 3));
    if (matrix.size() != 18)
        throw std::runtime_error(
            fmt::format("The number of elements in the transform matrix ({}) must be 18.", matrix.size()));
    // Six feature rows become three output rows, so half the size: 144 values give 72. The zeros
    // matter because the loops below add up the six terms of each prediction.
    predictions.assign(features.size() / 2, 0.0);
    const std::size_t n = features.size() / 6;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t k = 0; k < 6; ++k)
            for (std::size_t j = 0; j < n; ++j)
                predictions[r * n + j] += matrix[6 * r + k] * features[k * n + j];
}

void rms_error(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& errors)
{
    // The shorter vector sets the patch count, so a trailing film base row in `b` is ignored: 72
    // predictions against 75 reference values compare 24 patches. `a` must not be the longer one,
    // because its channels are taken to lie n values apart.
    const std::size_t length = std::min(a.size(), b.size());
    if (length % 3 != 0)
        throw std::runtime_error(fmt::format(
            "The number of RGB values in the shortest vector ({}) must be a multiple of {}", length, 3));
    const std::size_t n = length / 3;
    errors.assign(3, 0.0);
    for (std::size_t c = 0; c < 3; ++c) {
        double sum = 0.0;
        // The same sample sits at c * n + i in `a` and at 3 * i + c in `b`: with 24 patches, green
        // of the second patch is a[25] and b[4].
        for (std::size_t i = 0; i < n; ++i)
            sum += std::pow(a[c * n + i] - b[3 * i + c], 2);
        errors[c] = std::sqrt(sum / double(n));
    }
}

internal::buffer_container<double> apply_film_curve(const std::vector<double>& densities,
                                                    const std::vector<double>& base, const film_curve& curve)
{
    if (densities.size() % 3 != 0)
        throw std::runtime_error("apply_film_curve: wrong size of densities array - must be a multiple of 3.");
    if (base.size() != 3)
        throw std::runtime_error("apply_film_curve: base density vector must contain three elements.");
    const std::size_t n = densities.size() / 3;
    internal::buffer_container<double> features(int(6 * n));
    const internal::buffer_container<float>* channels[] = {&curve.red, &curve.green, &curve.blue};
    // One range for the three channels together: scaling each by its own would remove the
    // differences between the layers that the colour fit has to see. The starting values lie the
    // wrong way round, so that the first exposures replace them.
    double lowest = 100.0, highest = -100.0;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t j = 0; j < n; ++j) {
            // The curves are sampled over absolute density, so the base taken off earlier is put
            // back before the lookup.
            const float density = static_cast<float>(densities[c * n + j] + base[c]);
            const double exposure = interpolate(channels[c]->data, channels[c]->length, curve.increment, density);
            features[int(c * n + j)] = exposure;
            lowest = std::min(lowest, exposure);
            highest = std::max(highest, exposure);
        }
    // This also catches an input without patches, which leaves the starting values in place. Past
    // this check the divisor below is positive.
    if (!(highest > lowest))
        throw std::runtime_error(
            "The exposures of all patches are equal, so no colour correction can be fitted. Is the film stock right "
            "for this target?");
    // With exposures from -2.0 to 1.0, a value of -0.5 becomes 1.5 / 3.0 = 0.5. Just the three
    // channel rows are scaled; the roots follow afterwards, from values that are no longer
    // negative.
    for (std::size_t i = 0; i < 3 * n; ++i)
        features[int(i)] = (features[int(i)] - lowest) / (highest - lowest);
    add_root_features(features.data, n);
    return features;
}

void color_transform(const std::vector<double>& densities, const std::vector<double>& base, const film_curve& curve,
                     const std::vector<double>& srgb, std::vector<double>& cct_linear,
                     std::vector<double>& cct_polynomial, std::vector<double>& reference_colors,
                     std::vector<double>& fitted_colors)
{
    reference_colors.resize(srgb.size());
    // Only scaled to 0..1, not decoded: this fit aims at sRGB-encoded values, unlike
    // scene_color_transform, which fits linear ones.
    std::transform(srgb.begin(), srgb.end(), reference_colors.begin(), [](double v) { return v * (1.0 / 65535.0); });
    const internal::buffer_container<double> features = apply_film_curve(densities, base, curve);
    cct_linear.resize(9);
    cct_polynomial.resize(18);
    fitted_colors.resize(reference_colors.size());
    // Here the solver also returns the 3 x 6 fit's colours, in the same patch-major layout and
    // encoding as reference_colors, ready for comparison.
    calculate_transform_matrix(features.data, std::size_t(features.length), reference_colors.data(),
                               reference_colors.size(), cct_linear.data(), cct_polynomial.data(),
                               fitted_colors.data());
}

void color_transform(const std::vector<double>& densities, const std::vector<double>& base, const film_curve& curve,
                     const std::vector<double>& srgb, std::vector<double>& cct_linear,
                     std::vector<double>& cct_polynomial)
{
    // For callers that want just the matrices; the reference and fitted colours are dropped.
    std::vector<double> reference_colors, fitted_colors;
    color_transform(densities, base, curve, srgb, cct_linear, cct_polynomial, reference_colors, fitted_colors);
}

void scene_color_transform(const std::vector<double>& densities, const film_curve& curve,
                           const std::vector<double>& srgb, std::vector<double>& scene_linear,
                           std::vector<double>& scene_polynomial, std::vector<double>& fitted_colors)
{
    // The sizes are equal but the layouts are not: densities are channel-major, srgb is
    // patch-major.
    if (densities.size() % 3 != 0 || densities.size() != srgb.size())
        throw std::runtime_error("scene_color_transform: densities and colours must be 3 per patch");
    const std::size_t n = densities.size() / 3;
    // A film without a green curve uses the red curve and the first base value for all three
    // channels.
    const bool colour = curve.green.length > 0;
    const internal::buffer_container<float>* layers[] = {&curve.red, colour ? &curve.green : &curve.red,
                                                         colour ? &curve.blue : &curve.red};
    const double grey = grey_log_exposure(curve);
    std::vector<double> features(6 * n);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t j = 0; j < n; ++j) {
            const float density = static_cast<float>(densities[c * n + j] + curve.base[colour ? int(c) : 0]);
            // Exposures are taken relative to the stock's grey and not stretched to the range of
            // the patches as in apply_film_curve, so the features do not depend on which patches
            // the target holds.
            features[c * n + j] = relative_exposure(
                interpolate(layers[c]->data, layers[c]->length, curve.increment, density), grey);
        }
    add_root_features(features.data(), n);
    std::vector<double> targets(srgb.size());
    // Linear light on both sides: the features are linear exposures, so the encoded reference
    // colours are decoded before the fit.
    std::transform(srgb.begin(), srgb.end(), targets.begin(), [](double v) { return srgb_decode(v / 65535.0); });

    scene_linear.resize(9);
    scene_polynomial.resize(18);
    // These least-squares matrices are the starting points of the two refinements below.
    calculate_transform_matrix(features.data(), features.size(), targets.data(), targets.size(), scene_linear.data(),
                               scene_polynomial.data(), nullptr);
    internal::run_opencv_in_the_calling_thread();
    refine_for_colour_difference(features, n, targets, 3, scene_linear.data());
    refine_for_colour_difference(features, n, targets, 6, scene_polynomial.data());
    // Checked again, because the refinement has replaced the values that the solver checked.
    require_finite(scene_linear.data(), 9, "linear scene colour correction");
    require_finite(scene_polynomial.data(), 18, "root-polynomial scene colour correction");

    // As the conversion writes them: clipped to the gamut, then encoded.
    fitted_colors.resize(targets.size());
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t c = 0; c < 3; ++c) {
            double value = 0.0;
            for (std::size_t k = 0; k < 6; ++k)
                value += scene_polynomial[6 * c + k] * features[k * n + j];
            // Clipping comes first, so a prediction of 1.2 counts as 1.0 and a negative one as 0,
            // and a colour outside the gamut is judged as it would be written.
            fitted_colors[3 * j + c] = srgb_encode(std::clamp(value, 0.0, 1.0));
        }
}

// `length` counts values and `difference_length` pairs of colours: 72 values for 24 differences.
void color_difference(const double* x, const double* y, std::size_t length, double* difference,
                      std::size_t difference_length)
{
    if (length != 3 * difference_length)
        throw std::runtime_error("color_difference: The length of x and y should be three times that of difference");
    const int n = int(difference_length);
    internal::run_opencv_in_the_calling_thread();
    // The colours are laid out as an image one row high, a pixel per patch, because cvtColor works
    // on images. For float input it expects 0..1 and returns L from 0 to 100 with a and b
    // unscaled.
    cv::Mat first(1, n, CV_32FC3), second(1, n, CV_32FC3);
    for (int i = 0; i < 3 * n; ++i) {
        first.ptr<float>()[i] = static_cast<float>(x[i]);
        second.ptr<float>()[i] = static_cast<float>(y[i]);
    }
    cv::Mat first_lab, second_lab;
    // This conversion undoes the sRGB encoding itself, so the input must be encoded colours;
    // linear ones would be decoded twice.
    cv::cvtColor(first, first_lab, cv::COLOR_RGB2Lab);
    cv::cvtColor(second, second_lab, cv::COLOR_RGB2Lab);
    const cv::Mat delta = second_lab - first_lab;
    for (int i = 0; i < n; ++i) {
        const cv::Vec3f d = delta.at<cv::Vec3f>(0, i);
        // The plain Euclidean distance in Lab: differences of 3, 4 and 0 give 5.
        const float sum = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        difference[i] = std::sqrt(double(sum));
    }
}

void statistics(const double* values, std::size_t length, double* s, std::size_t s_length)
{
    if (s_length != 4)
        throw std::runtime_error("statistics: s array should be 4 elements long");
    // minmax_element on an empty range returns the end pointer, which must not be read.
    if (length == 0)
        throw std::runtime_error("statistics: Unable to calculate min and max.");
    const auto [lowest, highest] = std::minmax_element(values, values + length);
    s[0] = *lowest;
    s[1] = *highest;
    const double mean = std::accumulate(values, values + length, 0.0) / double(length);
    s[2] = mean;
    double squares = 0.0;
    for (std::size_t i = 0; i < length; ++i)
        squares += (values[i] - mean) * (values[i] - mean);
    // Dividing by length - 1 would be 0 / 0 for a single value, hence the 0. For 1 and 3 the mean
    // is 2, the squares sum to 2 and the deviation is about 1.414.
    s[3] = length < 2 ? 0.0 : std::sqrt(squares / double(length - 1));
}

}  // namespace lumaret
