#include "core/calibration/target_calibration.hpp"

#include <fmt/format.h>

#include "core/calibration/reference_densities.hpp"
#include "core/calibration/transform_fitting.hpp"

namespace lumaret {

target_calibration calibrate_target(const std::string& target_path, const std::string& reference_path,
                                    const std::vector<double>& film_base, const film_curve& curve,
                                    internal::image_base<unsigned short>& image)
{
    target_calibration result;
    int reference_rows = 0;
    int reference_columns = 0;
    load_csv<double>(reference_path, result.reference, reference_rows, reference_columns);
    if (reference_rows == 0 && reference_columns == 0)
        throw calibration_input_error(fmt::format(
            "Unable to read reference data from file \"{}\". File is absent or not in CSV format.", reference_path));
    if (reference_columns != 3)
        throw calibration_input_error(fmt::format(
            "Wrong format of reference data file \"{}\". The file must be in CSV format and contain three columns "
            "with Status M densities of the color patches",
            reference_path));

    measure_patches(target_path, result.measured, result.patches, result.rows, result.columns, image,
                    patch_detection_parameters{});
    const int patches = int(result.patches.size());
    if (patches + 1 != reference_rows)
        throw calibration_input_error(fmt::format(
            "The number of detected patches does not correspond to that of reference values.  The file \"{}\" "
            "should contain {} patches ({} color patches plus 1 for the film base) but it has {}.",
            reference_path, patches + 1, patches, reference_rows));
    get_orientation(result.measured, result.rows, result.columns, result.placement);
    if (result.placement == orientation::UNKNOWN)
        throw calibration_input_error(
            "Unable to determine the orientation of the sample. Are you using the correct calibration sample?");
    rearrange(result.placement, result.rows, result.columns, result.measured);

    std::vector<double> features;
    calibration_matrix(result.measured, film_base, result.reference, result.rows * result.columns,
                       result.matrices.transform_linear, result.matrices.transform_polynomial, features,
                       result.relative_reference);
    apply_transform(features, result.matrices.transform_polynomial, result.corrected);
    std::vector<double> rms;
    rms_error(result.corrected, result.relative_reference, rms);
    std::copy(rms.begin(), rms.end(), result.rms.begin());

    const std::vector<double> base_density(result.reference.end() - 3, result.reference.end());
    const std::vector<double> srgb(calibration::SRGB_REFERENCE.begin(), calibration::SRGB_REFERENCE.end());
    std::vector<double> reference_colors, fitted_colors;
    color_transform(result.corrected, base_density, curve, srgb, result.matrices.cct_linear,
                    result.matrices.cct_polynomial, reference_colors, fitted_colors);
    result.delta_e.resize(reference_colors.size() / 3);
    color_difference(reference_colors.data(), fitted_colors.data(), reference_colors.size(), result.delta_e.data(),
                     result.delta_e.size());
    statistics(result.delta_e.data(), result.delta_e.size(), result.delta_e_statistics.data(), 4);
    return result;
}

}  // namespace lumaret
