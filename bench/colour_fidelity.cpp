// Colour fidelity end to end: generated colour-target negatives are calibrated,
// converted with each colour model at 0 EV, read back from the TIFF with libtiff
// and measured patch by patch as CIE 1976 dE*ab (D65) against the true colours of
// the target's surfaces under the film's light. Uncalibrated, the scene model takes
// the stock's spectral default colour matrix, as conversions with the "Default" set
// do. Prints a Markdown table.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/support/tiff_colours.hpp"
#include "core/calibration/color_target.hpp"
#include "core/calibration/film_base.hpp"
#include "core/calibration/target_calibration.hpp"
#include "core/calibration/transform_fitting.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/film_base/region_density.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/image/cie_lab.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
using lab = std::array<double, 3>;
using bench::linear_rgb;

// For each of two negatives, a clear frame and a colour target are generated, the target is
// calibrated, and its decoded frame is converted under seven combinations of model, matrices and
// neutral balance. The patch positions found by the calibration, put into reference order, serve
// to read every positive, so the colours line up with the fixture's true ones by index. Each
// positive is scored twice, as written and after gains that match this grey patch.
constexpr int GREY_PATCH = 21;  // neutral 5, the middle grey of the bottom row

// The mean colour of the central 40 % of each patch, in reference order.
std::vector<linear_rgb> patch_colours(const bench::tiff_image& image, const std::vector<lumaret::selection>& patches)
{
    std::vector<linear_rgb> colours;
    // For a patch at x = 0.10 with w = 0.05 the mean runs from 0.115 to 0.135. The margin keeps
    // the patch borders, and small errors in the detected outline, out of the mean.
    for (const lumaret::selection& patch : patches)
        colours.push_back(image.mean({patch.x + 0.3 * patch.w, patch.y + 0.3 * patch.h, patch.x + 0.7 * patch.w,
                                      patch.y + 0.7 * patch.h}));
    return colours;
}

// Spread of dE*ab over the patches of one positive. The order of the fields matters, as errors
// fills them by position.
struct figures {
    double minimum, mean, maximum;
};

// Computes one error per patch and reduces them to their range and mean. The truth must be in the
// same order as the colours, and there must be at least one patch, because the minimum and maximum
// are dereferenced.
figures errors(const std::vector<linear_rgb>& colours, const std::vector<linear_rgb>& truth, bool grey_gains)
{
    // Gains of one leave the colours as written, so both variants go through the same loop.
    linear_rgb gains{1.0, 1.0, 1.0};
    if (grey_gains)
        for (std::size_t c = 0; c < 3; ++c)
            gains[c] = truth[GREY_PATCH][c] / std::max(colours[GREY_PATCH][c], 1e-9);
    std::vector<double> values;
    for (std::size_t k = 0; k < colours.size(); ++k) {
        linear_rgb balanced;
        // A gain above one can push a light patch past white: 0.9 with a gain of 1.2 would be 1.08
        // and is held at 1.0, as a real output file would hold it.
        for (std::size_t c = 0; c < 3; ++c)
            balanced[c] = std::min(colours[k][c] * gains[c], 1.0);
        values.push_back(bench::delta_e(balanced, truth[k]));
    }
    return {*std::min_element(values.begin(), values.end()),
            std::accumulate(values.begin(), values.end(), 0.0) / double(values.size()),
            *std::max_element(values.begin(), values.end())};
}

// The detected patches in reference order.
std::vector<lumaret::selection> in_reference_order(const lumaret::target_calibration& result)
{
    // Finds the order by sending the patch indices themselves through rearrange. It works on three
    // values per patch, so each index is stored three times and one of the three is read back.
    std::vector<double> order(3 * result.patches.size());
    for (std::size_t k = 0; k < result.patches.size(); ++k)
        order[3 * k] = order[3 * k + 1] = order[3 * k + 2] = double(k);
    lumaret::rearrange(result.placement, result.rows, result.columns, order);
    std::vector<lumaret::selection> patches;
    // If the first triple holds 23 after the rearrangement, the first reference patch is the
    // detected patch 23. The doubles hold such small integers exactly, so the cast back to an
    // index loses nothing.
    for (std::size_t k = 0; k < result.patches.size(); ++k)
        patches.push_back(result.patches[std::size_t(order[3 * k])]);
    return patches;
}

std::vector<float> narrowed(const std::vector<double>& values)
{
    // The braces pick the constructor that takes a pair of iterators, and each double is converted
    // to float on the way.
    return {values.begin(), values.end()};
}

struct negative_case {
    const char* name;
    double noise;
    double vignetting;
};

// One line of the table. With calibrated false the matrices depend on the model, and auto_neutral
// defaults to false so that most entries can omit it.
struct conversion_case {
    std::string label;
    lumaret::color_model model;
    bool calibrated;
    bool neutral_region;
    bool auto_neutral = false;
};

}  // namespace

int main()
{
    const fs::path folder = fs::temp_directory_path() / "lumaret-colour-fidelity";
    fs::create_directories(folder);
    lumaret::film_curve curve;
    lumaret::load_curves(std::string(LUMARET_RESOURCES_PATH) + "/curves/kodak_portra_400.curves", curve);

    const negative_case negatives[] = {{"noise-free", 0.0, 0.0}, {"noise and vignetting", 1.0, 0.05}};
    const conversion_case conversions[] = {
        {"density, calibrated", lumaret::color_model::density, true, false},
        {"scene, calibrated", lumaret::color_model::scene, true, false},
        {"density, uncalibrated", lumaret::color_model::density, false, false},
        {"density, uncalibrated, neutral region", lumaret::color_model::density, false, true},
        {"scene, uncalibrated", lumaret::color_model::scene, false, false},
        {"scene, uncalibrated, neutral region", lumaret::color_model::scene, false, true},
        {"scene, uncalibrated, automatic neutral", lumaret::color_model::scene, false, false, true},
    };
    fmt::print("| negative | model | dE*ab min / mean / max as written | after grey-patch gains |\n");
    fmt::print("|---|---|---|---|\n");
    for (const negative_case& negative : negatives) {
        lumaret::fixtures::negative_parameters parameters;
        parameters.film_data = LUMARET_FILM_DATA_PATH;
        parameters.noise = negative.noise;
        parameters.vignetting = negative.vignetting;
        const fs::path clear = folder / "clear.dng", target = folder / "target.dng", reference = folder / "target.csv";
        lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::CLEAR_FRAME, parameters, clear);
        // The returned facts hold the true patch colours as well as the reference densities, so
        // the calibration input and the final comparison describe the same target.
        const auto facts = lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::COLOR_TARGET, parameters, target);
        lumaret::fixtures::write_reference_densities(reference, facts.reference);

        std::vector<double> film_base;
        lumaret::selection base_region;
        // The base comes from the clear frame and has to be known before the target is calibrated,
        // which takes it as an input.
        lumaret::measure_film_base(clear.string(), film_base, base_region, lumaret::patch_detection_parameters{});
        lumaret::internal::image_base<unsigned short> decoded;
        const lumaret::target_calibration calibration =
            lumaret::calibrate_target(target.string(), reference.string(), film_base, curve, decoded);
        const std::vector<lumaret::selection> patches = in_reference_order(calibration);
        if (std::getenv("LUMARET_FIDELITY_DETAIL"))
            fmt::print("fit: density model mean {:.2f}, scene model mean {:.2f}\n", calibration.delta_e_statistics[2],
                       calibration.delta_e_scene_statistics[2]);
        // A second base measurement, from the middle of the clear frame, feeds the conversions;
        // the one above feeds the calibration.
        const lumaret::density_triple base =
            lumaret::measure_region_density(clear.string(), {0.25f, 0.25f, 0.75f, 0.75f, false}).density;
        lumaret::camera_frame frame;
        std::string failure;
        // Decoded once per negative and shared by all the conversions below, so they differ by
        // their recipes and not by their input.
        lumaret::decode_frame(target.string(), false, frame, failure);

        for (const conversion_case& conversion : conversions) {
            const lumaret::calibration_matrices& m = calibration.matrices;
            // Three rows of six with ones at indices 0, 7 and 14: each channel is kept and the
            // extra columns contribute nothing.
            const std::vector<double> identity{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
            const std::vector<float> transform = narrowed(conversion.calibrated ? m.transform_polynomial : identity);
            // Widens the film's 3 x 3 matrix to 3 x 6. For row 1, column 2 the value moves from
            // index 5 to index 8; the last three columns keep their zeros, so the result is still
            // a linear matrix.
            std::vector<double> spectral_default(18, 0.0);
            for (std::size_t r = 0; r < 3; ++r)
                for (std::size_t k = 0; k < 3; ++k)
                    spectral_default[6 * r + k] = curve.spectral_default[int(3 * r + k)];
            const bool scene = conversion.model == lumaret::color_model::scene;
            // Four outcomes: a calibrated conversion takes the matrix fitted for its model, an
            // uncalibrated scene conversion takes the film's spectral default, and an uncalibrated
            // density conversion takes the identity.
            const std::vector<float> cct =
                narrowed(conversion.calibrated ? (scene ? m.scene_polynomial : m.cct_polynomial)
                                               : (scene ? spectral_default : identity));
            lumaret::configuration settings;
            settings.model = conversion.model;
            settings.neutral = conversion.auto_neutral ? lumaret::neutral_choice::automatic : lumaret::neutral_choice::none;
            // Uncalibrated, 0 EV is only the film's rated speed: such rolls convert
            // with automatic exposure, as users get by default.
            if (conversion.calibrated)
                settings.exposure = 0.0f;
            lumaret::conversion_request request{target.string(), {}, {}, 0};
            // Marks the same central 40 % of the grey patch that patch_colours reads later. The
            // patches are already in reference order, so GREY_PATCH picks the right one however
            // the target lies in the frame.
            if (conversion.neutral_region) {
                const lumaret::selection& grey = patches[GREY_PATCH];
                request.neutral_regions.push_back({grey.x + 0.3f * grey.w, grey.y + 0.3f * grey.h,
                                                   grey.x + 0.7f * grey.w, grey.y + 0.7f * grey.h, false});
            }
            // Assembled by hand instead of by set name, so that the matrices just fitted, or the
            // identity, can be put in without saving a calibration file.
            lumaret::conversion_recipe recipe;
            recipe.settings = settings;
            lumaret::load_curves(std::string(LUMARET_RESOURCES_PATH) + "/curves/kodak_portra_400.curves",
                                 recipe.curve);
            recipe.transform = lumaret::internal::buffer_container<float>(transform.data(), 18);
            recipe.correction = lumaret::internal::buffer_container<float>(cct.data(), 18);
            lumaret::set_film_base(recipe, base);
            const lumaret::conversion_result result = lumaret::convert_frame(frame, recipe, request);
            // Overwritten by each conversion; the image is read back below before the next one
            // runs.
            const fs::path written = folder / "positive.tiff";
            lumaret::write_positive(result.positive, written.string(), result.output);
            const std::vector<linear_rgb> colours = patch_colours(bench::tiff_image(written), patches);
            const std::vector<linear_rgb> truth(facts.patch_colours.begin(), facts.patch_colours.end());
            // Both sets of figures come from the same positive. A large drop from the first to the
            // second means that most of the error was in overall brightness or balance, not in the
            // single colours.
            const figures plain = errors(colours, truth, false), balanced = errors(colours, truth, true);
            // Tests whether the variable exists, not what it holds, so setting it to 0 also turns
            // the detail on.
            if (std::getenv("LUMARET_FIDELITY_DETAIL"))
                for (std::size_t k = 0; k < colours.size(); ++k) {
                    const lab got = lumaret::lab_from_linear_srgb(colours[k]), want = lumaret::lab_from_linear_srgb(truth[k]);
                    // Patches are numbered from 1 in the printout, so GREY_PATCH, index 21,
                    // appears as patch 22.
                    fmt::print("  patch {:2}: L*a*b* {:6.1f} {:6.1f} {:6.1f}, reference {:6.1f} {:6.1f} {:6.1f}\n", k + 1,
                               got[0], got[1], got[2], want[0], want[1], want[2]);
                }
            fmt::print("| {} | {} | {:.2f} / **{:.2f}** / {:.2f} | {:.2f} / **{:.2f}** / {:.2f} |\n", negative.name,
                       conversion.label, plain.minimum, plain.mean, plain.maximum, balanced.minimum, balanced.mean,
                       balanced.maximum);
        }
    }
    fs::remove_all(folder);
    return 0;
}
