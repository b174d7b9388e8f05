// Calibration from a colour target photographed turned: generated target negatives
// (24 megapixels, camera noise) turned 0, 8, 15 and 20 degrees clockwise and, turned
// 15, also upside down; each calibrated against the same reference. Reported per
// tilt: the patches found, the largest difference of the patch values and of each
// fitted transform's coefficients from the untilted target's (with the untilted
// target under other noise for scale), and the fit's mean dE. Prints a Markdown table.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "core/calibration/film_base.hpp"
#include "core/calibration/target_calibration.hpp"
#include "core/conversion/film_curve.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;

const fs::path FOLDER = fs::temp_directory_path() / "lumaret-tilted-target-bench";

// Shared by the clear frame and the targets. main() then changes only tilt, orientation and seed,
// so the rows of the table differ by nothing else in the parameters.
fixtures::negative_parameters scan()
{
    fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.width = 6000;
    parameters.height = 4000;
    parameters.noise = 1.0;
    parameters.target_scale = 0.8;  // turned 20 degrees, the whole card stays in the frame
    return parameters;
}

// Compares the coefficients index by index: {1.0, 2.0} against {1.1, 1.7} gives 0.3. Vectors of
// different lengths give infinity, so a transform of another size cannot pass for a close match.
double largest_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return a.size() == b.size() ? largest : INFINITY;
}

}  // namespace

// The film base and the film curve are prepared once; each turn then generates a target,
// calibrates against its reference densities and prints one row.
int main()
{
    fs::create_directories(FOLDER);
    const fs::path clear = FOLDER / "clear.dng";
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, scan(), clear);
    std::vector<double> film_base;
    lumaret::selection region;
    // Measured on the clear frame alone and handed to each calibration below, so that the base
    // adds no difference between the rows.
    lumaret::measure_film_base(clear.string(), film_base, region, lumaret::patch_detection_parameters{});
    lumaret::film_curve curve;
    lumaret::load_curves((fs::path(LUMARET_RESOURCES_PATH) / "curves" / "kodak_portra_400.curves").string(), curve);

    struct turn {
        double tilt;
        fixtures::target_orientation orientation;
        unsigned seed;
        const char* name;
    };
    // The untilted target has to stay first, because the first calibration that succeeds becomes
    // the one the others are measured against. The second entry changes only the seed and so shows
    // how much noise alone moves the results.
    const turn turns[] = {{0.0, fixtures::target_orientation::UPRIGHT, 1, "0"},
                          {0.0, fixtures::target_orientation::UPRIGHT, 2, "0, other noise"},
                          {8.0, fixtures::target_orientation::UPRIGHT, 1, "8"},
                          {15.0, fixtures::target_orientation::UPRIGHT, 1, "15"},
                          {20.0, fixtures::target_orientation::UPRIGHT, 1, "20"},
                          {-15.0, fixtures::target_orientation::ROTATED_180, 1, "-15, upside down"}};
    fmt::print("| turned (degrees) | patches found | patch values, largest difference | 3 x 3 density transform | "
               "root-polynomial density transform | scene correction | mean dE of the fit |\n"
               "|---|---|---|---|---|---|---|\n");
    std::vector<double> upright_values;
    lumaret::calibration_matrices upright;
    for (const turn& t : turns) {
        fixtures::negative_parameters parameters = scan();
        parameters.target_tilt = t.tilt;
        parameters.orientation = t.orientation;
        parameters.seed = t.seed;
        // Each turn writes over the target and the reference of the turn before.
        const fs::path target = FOLDER / "target.dng";
        const fixtures::negative_facts facts = fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters,
                                                                       target);
        // The densities come from what make_negative reports for this target, so the file has to
        // be written after the negative is made and before the calibration reads it.
        const fs::path reference = FOLDER / "reference.txt";
        fixtures::write_reference_densities(reference, facts.reference);
        lumaret::internal::image_base<unsigned short> image;
        try {
            const lumaret::target_calibration result =
                lumaret::calibrate_target(target.string(), reference.string(), film_base, curve, image);
            // Empty until a calibration has succeeded. The row that fills it is then compared with
            // itself and shows differences of zero.
            if (upright_values.empty()) {
                upright = result.matrices;
                upright_values = result.measured;
            }
            double values = 0.0;
            // The difference is relative to the untilted value: 0.505 against 0.500 gives 0.01,
            // printed as 1.00 %. The transforms' coefficients are compared by absolute difference
            // instead.
            for (std::size_t i = 0; i < result.measured.size() && i < upright_values.size(); ++i)
                values = std::max(values, std::abs(result.measured[i] / upright_values[i] - 1.0));
            // A patch whose selection has a count of zero is taken as not found.
            const auto found = std::count_if(result.patches.begin(), result.patches.end(),
                                             [](const lumaret::selection& cell) { return cell.count > 0; });
            fmt::print("| {} | {} | {:.2f} % | {:.4f} | {:.4f} | {:.4f} | {:.2f} |\n", t.name, found, 100.0 * values,
                       largest_difference(result.matrices.transform_linear, upright.transform_linear),
                       largest_difference(result.matrices.transform_polynomial, upright.transform_polynomial),
                       largest_difference(result.matrices.scene_polynomial, upright.scene_polynomial),
                       result.delta_e_statistics[2]);
        } catch (const std::exception& failure) {
            // A failed calibration takes up its own row with the reason, and the loop goes on to
            // the next turn. Generating the target happens outside the try block, so an exception
            // there ends the whole run.
            fmt::print("| {} | not calibrated: {} | | | | | |\n", t.name, failure.what());
        }
    }
    fs::remove_all(FOLDER);
    return 0;
}
