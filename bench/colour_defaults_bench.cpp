// Colour without a densitometer, on generated negatives of every shipped stock: the
// uncalibrated defaults (the identity colour matrix, and the stock's spectral
// default) on the path a user gets without clicking (scene model, automatic
// exposure and neutral balance), and a calibration fitted to a chart's colours.
// Each positive is written as a TIFF, read back, and its patches compared with the
// surfaces' true colours: mean dE*ab as delivered and after one gain per channel
// that matches the neutral 5 patch, and the chroma of the 18 colour patches against
// the truth's. Prints Markdown tables.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/support/tiff_colours.hpp"
#include "core/calibration/film_base.hpp"
#include "core/calibration/target_calibration.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/film_base/region_density.hpp"
#include "core/image/cie_lab.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tools/film_data/shipped_films.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using bench::linear_rgb;

// For each shipped film and each noise setting, three negatives are generated: a clear frame, a
// chart, and a target with held-out colours. The clear frame gives the film base, the chart gives
// the fitted calibration, and both targets are then converted with three recipes and scored
// against their known colours. The functions hand intermediate results to each other through fixed
// file names in this one folder, so the steps must run one after another. main prints the chart's
// figures as each film finishes and the held-out figures once the pass over the films is done.
const fs::path FOLDER = fs::temp_directory_path() / "lumaret-colour-defaults-bench";
const std::string RESOURCES = LUMARET_RESOURCES_PATH;
constexpr std::size_t GREY = 21;  // neutral 5

// The two errors are better the lower they are, while chroma is a ratio: 1.0 matches the truth,
// below it the positive is too muted, above it too saturated.
struct figures {
    double delivered = 0.0;  // mean dE*ab as written
    double balanced = 0.0;   // after grey gains
    double chroma = 0.0;     // of the colour patches, after grey gains, against the truth's
};

// Scores one positive in linear light, patch by patch. Both lists must be in the same order and
// reach past the GREY index, since the gains are taken from that patch before the loop starts.
figures measure(const std::vector<linear_rgb>& colours, const std::vector<std::array<double, 3>>& truth)
{
    figures result;
    linear_rgb gains;
    // A patch read as 0.38 where the truth is 0.19 gets a gain of 0.5, which then halves that
    // channel in every patch. The floor of 1e-9 keeps a black reading from dividing by zero.
    for (std::size_t c = 0; c < 3; ++c)
        gains[c] = truth[GREY][c] / std::max(colours[GREY][c], 1e-9);
    double chroma = 0.0, true_chroma = 0.0;
    for (std::size_t k = 0; k < colours.size(); ++k) {
        const linear_rgb balanced{colours[k][0] * gains[0], colours[k][1] * gains[1], colours[k][2] * gains[2]};
        result.delivered += bench::delta_e(colours[k], truth[k]) / double(colours.size());
        result.balanced += bench::delta_e(balanced, truth[k]) / double(colours.size());
        // The neutrals, GREY among them, come from index 18 on. They are left out here because
        // their true chroma is close to zero and would add noise rather than information about
        // saturation.
        if (k < 18) {
            const lumaret::colour_triple got = lumaret::lab_from_linear_srgb(balanced);
            const lumaret::colour_triple want = lumaret::lab_from_linear_srgb(truth[k]);
            chroma += std::hypot(got[1], got[2]);
            true_chroma += std::hypot(want[1], want[2]);
        }
    }
    // A ratio of sums, so strong colours weigh more than weak ones. With true chromas 60 and 10
    // and measured ones 54 and 12 it gives 66 / 70 = 0.94, where the mean of the two ratios would
    // give 1.05.
    result.chroma = chroma / true_chroma;
    return result;
}

// A generated file together with what is known about it. The frame stays empty for a clear frame,
// which is measured from its path instead.
struct negative {
    fs::path file;
    fixtures::negative_facts facts;
    lumaret::camera_frame frame;
};

// Generates one negative and, unless it is a clear frame, decodes it for conversion. A failed
// decode throws, so no figures are computed from an empty frame.
negative make(const std::string& stock, fixtures::scene_kind scene, bool noisy, bool held_out,
              const std::string& name)
{
    fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.film_stock = stock;
    parameters.noise = noisy ? 1.0 : 0.0;
    parameters.vignetting = noisy ? 0.05 : 0.0;
    parameters.colours = held_out ? lumaret::tools::target_colours::held_out : lumaret::tools::target_colours::chart;
    parameters.preview = fixtures::preview_kind::NONE;
    negative made{FOLDER / name, {}, {}};
    made.facts = fixtures::make_negative(scene, parameters, made.file);
    std::string failure;
    if (scene != fixtures::scene_kind::CLEAR_FRAME && !lumaret::decode_frame(made.file.string(), false, made.frame, failure))
        throw std::runtime_error(failure);
    return made;
}

std::vector<linear_rgb> patch_colours(const negative& target, const lumaret::conversion_recipe& recipe)
{
    // The request carries just a label for the file name; the pixels come from the frame that was
    // decoded once in make, so several recipes can share it.
    const lumaret::conversion_result result = lumaret::convert_frame(target.frame, recipe, {"target.dng", {}, {}, 0});
    // Every conversion writes to this same path, so the patches have to be read back before the
    // next call replaces the picture.
    const fs::path written = FOLDER / "positive.tiff";
    lumaret::write_positive(result.positive, written.string(), result.output);
    return bench::patch_means(written, target.facts.patch_centres);
}

// The chart's colours as its maker would publish them: X, Y, Z under D50.
void write_chart_reference(const fs::path& file, const std::vector<std::array<double, 3>>& colours)
{
    // The stream is closed when the function returns, which is what lets the caller read the
    // complete file straight afterwards.
    std::ofstream out(file);
    out << "X,Y,Z\n";
    for (const auto& colour : colours) {
        const lumaret::colour_triple xyz = lumaret::xyz_from_linear_srgb(colour, lumaret::D50_WHITE);
        out << fmt::format("{:.6f},{:.6f},{:.6f}\n", xyz[0], xyz[1], xyz[2]);
    }
}

// One film's results under one noise setting. The first three figures are for the chart the
// calibration was fitted to, the held-out ones for colours it has not seen; the gap between them
// shows how well the fit generalises.
struct row {
    figures identity, spectral, calibrated, identity_held_out, spectral_held_out, calibrated_held_out;
    double in_sample_fit = 0.0, cross_validated = 0.0;
    std::string kept;
};

// Runs the whole comparison for one film. The uncalibrated conversions come first, because the
// settings are changed further down for the calibrated one.
row evaluate(const lumaret::tools::shipped_film& film, bool noisy)
{
    // The clear frame shares the noise and vignetting of the two targets, so the base is measured
    // under the conditions it is applied to. The names are the same for every film, and each call
    // writes its own negatives before using them.
    const negative clear = make(film.folder, fixtures::scene_kind::CLEAR_FRAME, noisy, false, "clear.dng");
    const negative chart = make(film.folder, fixtures::scene_kind::COLOR_TARGET, noisy, false, "chart.dng");
    const negative held_out = make(film.folder, fixtures::scene_kind::COLOR_TARGET, noisy, true, "held-out.dng");

    lumaret::configuration settings;
    settings.films[film.name] = RESOURCES + "/curves/" + film.file_name;
    settings.calibration["Default"] = RESOURCES + "/calibration/Default.calibration";
    settings.model = lumaret::color_model::scene;
    settings.neutral = lumaret::neutral_choice::automatic;
    // The region is given by its corners as fractions of the frame: the middle half in each
    // direction, a quarter of the area, away from the borders where vignetting is strongest.
    const lumaret::density_triple base =
        lumaret::measure_region_density(clear.file.string(), {0.25f, 0.25f, 0.75f, 0.75f, false}).density;

    row result;
    // Both recipes start out equal and differ in the correction matrix alone, so any difference
    // between the two columns comes from that matrix.
    lumaret::conversion_recipe spectral = lumaret::make_recipe(settings, film.name, "Default", base);
    lumaret::conversion_recipe identity = lumaret::make_recipe(settings, film.name, "Default", base);
    // The matrix has 3 rows of 6, stored row by row. The ones land at indices 0, 7 and 14, and the
    // last three columns of each row are zero, so each channel passes through unchanged.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 6; ++k)
            identity.correction[6 * r + k] = r == k ? 1.0f : 0.0f;
    result.identity = measure(patch_colours(chart, identity), chart.facts.patch_colours);
    result.spectral = measure(patch_colours(chart, spectral), chart.facts.patch_colours);
    result.identity_held_out = measure(patch_colours(held_out, identity), held_out.facts.patch_colours);
    result.spectral_held_out = measure(patch_colours(held_out, spectral), held_out.facts.patch_colours);

    // Calibrated on the chart frame, with the chart's published colours.
    std::vector<double> film_base;
    lumaret::selection region;
    lumaret::measure_film_base(clear.file.string(), film_base, region, lumaret::patch_detection_parameters{});
    // Has to be written before calibrate_chart is called, since the reference is read back from
    // this file.
    write_chart_reference(FOLDER / "chart.csv", chart.facts.patch_colours);
    lumaret::film_curve curve;
    lumaret::load_curves(settings.films.at(film.name), curve);
    lumaret::internal::image_base<unsigned short> image;
    const lumaret::chart_calibration fitted = lumaret::calibrate_chart(
        chart.file.string(), lumaret::read_chart_reference((FOLDER / "chart.csv").string()), film_base, curve, image);
    const lumaret::calibration_matrices& m = fitted.fit.matrices;
    // The fitted matrices go through a file so that make_recipe finds them by set name, the same
    // route the Default set takes.
    const std::string set = (FOLDER / "chart.calibration").string();
    lumaret::save_transform_matrix(set, m.transform_linear.data(), m.transform_polynomial.data(),
                                   m.cct_linear.data(), m.cct_polynomial.data(), m.scene_linear.data(),
                                   m.scene_polynomial.data(), lumaret::calibration_kind::chart_colours);
    settings.calibration["Chart"] = set;
    // The automatic neutral balance and exposure are switched off here, so the calibrated figures
    // show what the matrices achieve by themselves. This must stay below the uncalibrated recipes,
    // which rely on the automatic choices.
    settings.neutral = lumaret::neutral_choice::none;
    settings.exposure = 0.0f;
    const lumaret::conversion_recipe calibrated = lumaret::make_recipe(settings, film.name, "Chart", base);
    result.calibrated = measure(patch_colours(chart, calibrated), chart.facts.patch_colours);
    result.calibrated_held_out = measure(patch_colours(held_out, calibrated), held_out.facts.patch_colours);
    const auto mean = [](const std::vector<double>& values) {
        return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    };
    result.in_sample_fit = mean(fitted.fit.delta_e);
    result.cross_validated = mean(fitted.fit.delta_e_left_out);
    // Encodes the chosen fit, for instance T6+M3, pull 0.1 for a root-polynomial transform, a
    // linear matrix and a prior weight of 0.1. A weight of zero leaves the pull out.
    result.kept = fmt::format("{}+{}{}", fitted.fit.chosen.root_transform ? "T6" : "T3",
                              fitted.fit.chosen.root_matrix ? "M6" : "M3",
                              fitted.fit.chosen.prior_weight > 0.0
                                  ? fmt::format(", pull {:g}", fitted.fit.chosen.prior_weight)
                                  : std::string());
    return result;
}

std::string cells(const figures& f)
{
    return fmt::format("{:.2f} / {:.2f} / {:.2f}", f.delivered, f.balanced, f.chroma);
}

}  // namespace

int main()
{
    fs::create_directories(FOLDER);
    for (const bool noisy : {false, true}) {
        fmt::print("\n{}\n\n", noisy ? "Camera noise and 5 % vignetting:" : "Noise-free:");
        fmt::print("| stock | identity default | spectral default | chart calibration, end to end | fit in-sample "
                   "/ cross-validated | kept |\n|---|---|---|---|---|---|\n");
        // Kept for the whole pass, because the held-out table is printed after the first one from
        // the same evaluations.
        std::vector<row> rows;
        for (const auto& film : lumaret::tools::SHIPPED_FILMS) {
            rows.push_back(evaluate(film, noisy));
            const row& r = rows.back();
            fmt::print("| {} | {} | {} | {} | {:.2f} / {:.2f} | {} |\n", film.name, cells(r.identity), cells(r.spectral),
                       cells(r.calibrated), r.in_sample_fit, r.cross_validated, r.kept);
        }
        fmt::print("\nColours that are not on the chart (24 even mixtures of two of its patches):\n\n");
        fmt::print("| stock | identity default | spectral default | chart calibration |\n|---|---|---|---|\n");
        // One row was pushed per film in the order of SHIPPED_FILMS, so the same index names the
        // film and finds its figures.
        for (std::size_t i = 0; i < rows.size(); ++i)
            fmt::print("| {} | {} | {} | {} |\n", lumaret::tools::SHIPPED_FILMS[i].name,
                       cells(rows[i].identity_held_out), cells(rows[i].spectral_held_out),
                       cells(rows[i].calibrated_held_out));
    }
    fs::remove_all(FOLDER);
    return 0;
}
