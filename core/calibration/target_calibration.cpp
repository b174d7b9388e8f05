/*
 * Turns a photograph of a colour target into calibration results. Both entry points first have
 * measure_target find the patches and put their values in the chart's order. calibrate_chart then
 * converts the values to densities above the film base and fits them to a chart reference, while
 * calibrate_target fits them to a table of densities read from a file, which it checks in full
 * before it measures the photograph. Problems found here with the input are thrown as
 * calibration_input_error.
 */
#include "core/calibration/target_calibration.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/calibration/reference_densities.hpp"
#include "core/calibration/transform_fitting.hpp"

namespace lumaret {

namespace {

// Status M densities of a target negative lie well inside 0 to 6, and its patches
// differ: a table of zeros or of huge values fits a set that makes every picture flat.
void check_reference_densities(const number_table& reference, const std::string& path)
{
    constexpr double HIGHEST = 6.0;
    for (std::size_t i = 0; i < reference.values.size(); ++i)
        if (reference.values[i] < 0.0 || reference.values[i] > HIGHEST)
            throw calibration_input_error(
                fmt::format("Reference file \"{}\": density {} in row {} is outside 0 to {}", path,
                            reference.values[i], i / 3 + 1, HIGHEST));
    // The table must not be empty, or these iterators could not be dereferenced; read_number_table
    // refuses a file without numbers.
    const auto [lowest, highest] = std::minmax_element(reference.values.begin(), reference.values.end());
    if (*highest - *lowest < 0.05)
        throw calibration_input_error(fmt::format(
            "Reference file \"{}\": all densities lie within 0.05 of each other; they cannot be a colour target's",
            path));
}

// The 24 patches above the base row: they span densities in every channel, and none
// is thinner than the base, which every part of a negative carries. A table of
// equal rows, or of rows equal to the base, fits a set that makes pictures flat.
void check_patches(const number_table& reference, const std::string& path)
{
    constexpr double SPREAD = 0.05;       // least range of a channel over the patches
    constexpr double TOLERANCE = 0.03;    // a densitometer's reading below the base's
    constexpr const char* CHANNELS[] = {"red", "green", "blue"};
    // The last row is the film base and not a patch, so at least one row is needed and the base
    // starts after the patches' 3 * patches values.
    const std::size_t patches = std::size_t(reference.rows - 1);
    const double* base = reference.values.data() + 3 * patches;
    for (std::size_t c = 0; c < 3; ++c) {
        double lowest = INFINITY, highest = -INFINITY;
        for (std::size_t j = 0; j < patches; ++j) {
            const double density = reference.values[3 * j + c];
            // With a base of 0.20, a patch reading 0.18 passes and one of 0.16 is refused.
            if (density < base[c] - TOLERANCE)
                throw calibration_input_error(fmt::format(
                    "Reference file \"{}\": the {} density {} of patch {} lies below the film base's, {} (the last "
                    "row); no part of a negative is thinner than its base",
                    path, CHANNELS[c], density, j + 1, base[c]));
            lowest = std::min(lowest, density);
            highest = std::max(highest, density);
        }
        // Tested per channel, because equal rows of 0.2, 0.6 and 0.9 span 0.7 as a whole and pass
        // the check on the full table, yet each channel spans nothing.
        if (highest - lowest < SPREAD)
            throw calibration_input_error(fmt::format(
                "Reference file \"{}\": the patches' {} densities all lie within {} of each other; a colour "
                "target's patches span densities",
                path, CHANNELS[c], SPREAD));
    }
}

}  // namespace

// Tries the detection settings in turn and stops at the first that finds exactly CHART_PATCHES
// patches. The image is handed to every attempt, and the target holds the results of the last one.
measured_target measure_target(const std::string& target_path, internal::image_base<unsigned short>& image)
{
    // A target filling the frame is found on the usual reduced picture; a smaller one
    // on a larger picture, with smaller patches allowed.
    constexpr struct {
        int detection_width;
        float min_patch_size;
    } ATTEMPTS[] = {{600, 0.1f}, {1200, 0.05f}, {1800, SMALLEST_PATCH}};
    measured_target target;
    int best = 0;
    for (const auto& attempt : ATTEMPTS) {
        patch_detection_parameters parameters;
        // No finer than the decoded photograph, known after the first attempt.
        parameters.detection_width =
            image.width > 0 ? std::min(attempt.detection_width, image.width) : attempt.detection_width;
        parameters.min_patch_size = attempt.min_patch_size;
        measure_patches(target_path, target.measured, target.patches, target.rows, target.columns, image, parameters);
        const int patches = int(target.patches.size());
        if (patches == CHART_PATCHES)
            break;
        // Serves the error message only: the count nearest to CHART_PATCHES is kept, and of
        // equally near ones the earlier.
        if (std::abs(patches - CHART_PATCHES) < std::abs(best - CHART_PATCHES))
            best = patches;
    }
    if (int(target.patches.size()) != CHART_PATCHES)
        throw calibration_input_error(fmt::format(
            "No {}-patch colour target was found in \"{}\" (the best candidate has {} patches). The whole target "
            "must lie in the frame, square to it, with each patch at least {:.0f} % of the frame's width and height.",
            CHART_PATCHES, target_path, best, 100.0f * SMALLEST_PATCH));
    // The orientation has to be known before the values can be rearranged. Only the measured
    // values are handed over for that; the patch rectangles stay as they were detected.
    get_orientation(target.measured, target.rows, target.columns, target.placement);
    if (target.placement == orientation::UNKNOWN)
        throw calibration_input_error(
            "Unable to determine the orientation of the sample. Are you using the correct calibration sample?");
    rearrange(target.placement, target.rows, target.columns, target.measured);
    return target;
}

chart_calibration calibrate_chart(const std::string& target_path, const chart_reference& reference,
                                  const std::vector<double>& film_base, const film_curve& curve,
                                  internal::image_base<unsigned short>& image)
{
    // An empty green curve marks a monochrome film.
    if (curve.green.length == 0)
        throw calibration_input_error("A monochrome film has no colours to fit to a chart.");
    chart_calibration result;
    // Assigns only the base-class part of the result; the members that belong to the calibration
    // itself are filled in below.
    static_cast<measured_target&>(result) = measure_target(target_path, image);
    for (std::size_t j = 0; j < result.measured.size() / 3; ++j)
        for (std::size_t c = 0; c < 3; ++c)
            result.uncorrected.push_back(std::log10(film_base[c] / std::max(result.measured[3 * j + c], 1.0)));
    // Density above the base is the logarithm of base over patch: 40000 against 4000 gives 1.0.
    // Measured values below 1 count as 1, so a black patch does not divide by zero.
    result.fit = fit_chart(result.uncorrected, reference, curve);
    return result;
}

target_calibration calibrate_target(const std::string& target_path, const std::string& reference_path,
                                    const std::vector<double>& film_base, const film_curve& curve,
                                    internal::image_base<unsigned short>& image)
{
    target_calibration result;
    number_table reference;
    // Reading errors are rethrown with the same text, so that a caller handles a bad file like any
    // other bad input.
    try {
        reference = read_number_table(reference_path);
    } catch (const std::runtime_error& error) {
        throw calibration_input_error(error.what());
    }
    // Comes before the density checks, which take three values to a row for granted.
    if (reference.columns != 3)
        throw calibration_input_error(fmt::format(
            "Wrong format of reference data file \"{}\". The file must be in CSV format and contain three columns "
            "with Status M densities of the color patches",
            reference_path));
    check_reference_densities(reference, reference_path);
    result.reference = reference.values;
    // The row count must be right before check_patches, which takes the last row as the film base.
    if (reference.rows != CHART_PATCHES + 1)
        throw calibration_input_error(fmt::format(
            "The number of detected patches does not correspond to that of reference values.  The file \"{}\" "
            "should contain {} patches ({} color patches plus 1 for the film base) but it has {}.",
            reference_path, CHART_PATCHES + 1, CHART_PATCHES, reference.rows));
    check_patches(reference, reference_path);
    static_cast<measured_target&>(result) = measure_target(target_path, image);

    std::vector<double> features;
    // The features made here are the input of the polynomial transform below, so the corrected
    // densities come from the same terms the matrix was fitted to.
    calibration_matrix(result.measured, film_base, result.reference, result.rows * result.columns,
                       result.matrices.transform_linear, result.matrices.transform_polynomial, features,
                       result.relative_reference);
    apply_transform(features, result.matrices.transform_polynomial, result.corrected);
    std::vector<double> rms;
    rms_error(result.corrected, result.relative_reference, rms);
    std::copy(rms.begin(), rms.end(), result.rms.begin());

    // The base row closes the table, so its densities are the last three values.
    const std::vector<double> base_density(result.reference.end() - 3, result.reference.end());
    const std::vector<double> srgb(calibration::SRGB_REFERENCE.begin(), calibration::SRGB_REFERENCE.end());
    std::vector<double> reference_colors, fitted_colors;
    color_transform(result.corrected, base_density, curve, srgb, result.matrices.cct_linear,
                    result.matrices.cct_polynomial, reference_colors, fitted_colors);
    // Colours are stored as three values each, and every patch gets one difference.
    result.delta_e.resize(reference_colors.size() / 3);
    color_difference(reference_colors.data(), fitted_colors.data(), reference_colors.size(), result.delta_e.data(),
                     result.delta_e.size());
    statistics(result.delta_e.data(), result.delta_e.size(), result.delta_e_statistics.data(), 4);

    std::vector<double> scene_colors;
    // A second fit from the same corrected densities, this time without the base density. It is
    // judged against the reference colours that color_transform produced, so it has to run after
    // that call.
    scene_color_transform(result.corrected, curve, srgb, result.matrices.scene_linear,
                          result.matrices.scene_polynomial, scene_colors);
    result.delta_e_scene.resize(reference_colors.size() / 3);
    color_difference(reference_colors.data(), scene_colors.data(), reference_colors.size(),
                     result.delta_e_scene.data(), result.delta_e_scene.size());
    statistics(result.delta_e_scene.data(), result.delta_e_scene.size(), result.delta_e_scene_statistics.data(), 4);
    return result;
}

}  // namespace lumaret
