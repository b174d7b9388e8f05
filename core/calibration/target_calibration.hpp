#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/calibration/calibration_set.hpp"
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

// Everything measured and fitted from one colour-target negative.
struct target_calibration {
    std::vector<double> measured;  // 3 per patch, reference order
    std::vector<selection> patches;  // the grid, image order
    int rows = 0;
    int columns = 0;
    orientation placement = orientation::UNKNOWN;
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

}  // namespace lumaret
