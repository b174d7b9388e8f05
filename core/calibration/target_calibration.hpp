#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/calibration/calibration_set.hpp"
#include "core/calibration/chart_calibration.hpp"
#include "core/calibration/chart_reference.hpp"
#include "core/calibration/color_target.hpp"
#include "core/calibration/selection.hpp"
#include "core/conversion/film_curve.hpp"
#include "core/image/image.hpp"

namespace lumaret {

// A problem with what the user supplied (reference file, target photograph), worded
// for the user.
struct calibration_input_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The smallest patch found, in fractions of the photograph's width and height: a
// target filling a third of the frame each way.
inline constexpr float SMALLEST_PATCH = 0.03f;

// The patches of a colour-target negative: found, measured, and in reference order.
struct measured_target {
    std::vector<double> measured;    // 3 per patch, reference order
    std::vector<selection> patches;  // the grid, image order
    int rows = 0;
    int columns = 0;
    orientation placement = orientation::UNKNOWN;
};

// Everything measured and fitted from one colour-target negative.
struct target_calibration : measured_target {
    std::vector<double> reference;           // the reference file, 3 per row, film base last
    std::vector<double> relative_reference;  // patch densities above the film base, patch-major
    std::vector<double> corrected;           // predicted by the root-polynomial transform, channel-major
    std::array<double, 3> rms{};             // density error per channel
    std::vector<double> delta_e;             // per patch, after colour correction
    std::array<double, 4> delta_e_statistics{};  // minimum, maximum, mean, standard deviation
    std::vector<double> delta_e_scene;           // the same for the scene colour model
    std::array<double, 4> delta_e_scene_statistics{};
    calibration_matrices matrices;
};

// Reads the reference densities, measures the target negative, brings its patches into
// reference order and fits the density and colour-correction transforms against the
// film's curves. `image` receives the decoded photograph. Throws calibration_input_error
// for a reference file or photograph that does not fit together.
target_calibration calibrate_target(const std::string& target_path, const std::string& reference_path,
                                    const std::vector<double>& film_base, const film_curve& curve,
                                    internal::image_base<unsigned short>& image);

// A chart negative of the roll, measured and fitted against the chart's colours.
struct chart_calibration : measured_target {
    std::vector<double> uncorrected;  // camera densities above the film base, patch-major
    chart_fit fit;
};

// Measures the chart negative and fits its colours (see fit_chart). Throws
// calibration_input_error for a photograph that shows no chart of 24 patches.
chart_calibration calibrate_chart(const std::string& target_path, const chart_reference& reference,
                                  const std::vector<double>& film_base, const film_curve& curve,
                                  internal::image_base<unsigned short>& image);

// Finds and measures the 24 patches and brings them into reference order.
measured_target measure_target(const std::string& target_path, internal::image_base<unsigned short>& image);

}  // namespace lumaret
