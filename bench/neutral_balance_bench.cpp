// Neutral balance and automatic exposure on generated negatives of every shipped
// stock, with the generator's crosstalk, and with and without grain and vignetting.
// Every positive is written as a TIFF, read back and its patches compared with the
// surfaces' true colours (mean dE*ab, D65):
//   - a set calibrated on the target's measured densities, converted with the default
//     settings and with neutral none;
//   - no clicks (the shipped "Default" set, every setting as shipped) on scenes of
//     differing content, against the same with neutral none; as delivered and after
//     the best gain per linear channel (the scenes without a grey have no grey to
//     balance on);
//   - a neutral region clicked on a true grey, with each kind of set: that grey's
//     chroma C*ab in the positive;
//   - a roll: one chart shot at -1, 0, +1 and +2 stops, converted with no clicks: how
//     far each patch lies from its own mean over the roll, on average.
// Prints Markdown tables.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/support/stocks_asked.hpp"
#include "bench/support/tiff_colours.hpp"
#include "core/calibration/film_base.hpp"
#include "core/calibration/target_calibration.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/conversion/transform_file.hpp"
#include "core/film_base/region_density.hpp"
#include "core/image/cie_lab.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tools/film_data/shipped_films.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
namespace tools = lumaret::tools;
using bench::linear_rgb;

// Holds every negative, reference, set and positive. File names are reused from stock to stock, so
// a file is only good until the next one of that name is written.
const fs::path FOLDER = fs::temp_directory_path() / "lumaret-neutral-balance-bench";
const std::string RESOURCES = LUMARET_RESOURCES_PATH;
// A zero-based index, valid for both patch_centres and patch_colours.
constexpr std::size_t GREY = 21;  // the chart's neutral 5

// The decoded frame stays in memory, so a negative can still be converted after a later one has
// overwritten its file. Calibration reads the file itself and has to run before that.
struct negative {
    fs::path file;
    fixtures::negative_facts facts;
    lumaret::camera_frame frame;
};

// Generates one negative and decodes it at half size. The noisy flag switches grain and vignetting
// together, so a clean negative has neither.
negative make(const std::string& stock, fixtures::scene_kind scene, tools::target_colours colours, bool noisy,
              double stops, const std::string& name)
{
    fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.film_stock = stock;
    parameters.noise = noisy ? 1.0 : 0.0;
    parameters.vignetting = noisy ? 0.05 : 0.0;
    parameters.colours = colours;
    // Stops become a log10 exposure offset: +2 stops give 2 x 0.301 = 0.602, and -1 stop gives
    // -0.301.
    parameters.exposure_offset = stops * std::log10(2.0);
    parameters.preview = fixtures::preview_kind::NONE;
    negative made{FOLDER / name, {}, {}};
    made.facts = fixtures::make_negative(scene, parameters, made.file);
    std::string failure;
    // A clear frame is only ever measured from its file, so its frame member stays empty and must
    // not be passed to patch_colours.
    if (scene != fixtures::scene_kind::CLEAR_FRAME &&
        !lumaret::decode_frame(made.file.string(), false, made.frame, failure))
        throw std::runtime_error(failure);
    return made;
}

// Goes through a written TIFF so that the figures include the output encoding. The colours come
// back in the order of patch_centres, which lets callers index them by patch. Each call overwrites
// positive.tiff, which is read before returning.
std::vector<linear_rgb> patch_colours(const negative& target, const lumaret::conversion_recipe& recipe,
                                      const std::vector<lumaret::crop_region>& neutral_regions = {})
{
    const lumaret::conversion_result result =
        lumaret::convert_frame(target.frame, recipe, {target.file.string(), {}, neutral_regions, 0});
    const fs::path written = FOLDER / "positive.tiff";
    lumaret::write_positive(result.positive, written.string(), result.output);
    return bench::patch_means(written, target.facts.patch_centres);
}

// Colours and truth are paired by index, so truth needs at least as many entries, and colours must
// not be empty because the sum is divided by its size. The gains multiply linear values before the
// conversion to Lab; the default of 1 leaves the colours as delivered.
double mean_difference(const std::vector<linear_rgb>& colours, const std::vector<std::array<double, 3>>& truth,
                       const linear_rgb& gains = {1.0, 1.0, 1.0})
{
    double sum = 0.0;
    for (std::size_t k = 0; k < colours.size(); ++k)
        sum += bench::delta_e({colours[k][0] * gains[0], colours[k][1] * gains[1], colours[k][2] * gains[2]},
                              truth[k]);
    return sum / double(colours.size());
}

// The gain per linear channel that best matches the truth (least squares on every
// patch), for scenes without a grey to balance on.
linear_rgb best_gains(const std::vector<linear_rgb>& colours, const std::vector<std::array<double, 3>>& truth)
{
    // Minimising the sum of (gain x colour - truth)² gives gain = sum(colour x truth) /
    // sum(colour²). Colours 0.2 and 0.4 against truths 0.1 and 0.2 give 0.10 / 0.20 = 0.5.
    linear_rgb gains;
    for (std::size_t c = 0; c < 3; ++c) {
        double product = 0.0, square = 0.0;
        for (std::size_t k = 0; k < colours.size(); ++k) {
            product += colours[k][c] * truth[k][c];
            square += colours[k][c] * colours[k][c];
        }
        // A channel that is zero in every patch has no defined gain and keeps 1, which avoids
        // dividing by zero.
        gains[c] = square > 0.0 ? product / square : 1.0;
    }
    return gains;
}

struct figures {
    double delivered = 0.0;
    double balanced = 0.0;  // after the best gains
};

// The gains minimise the squared error of linear values, not dE*ab, so the balanced figure is not
// bound to be the lower of the two.
figures measure(const std::vector<linear_rgb>& colours, const std::vector<std::array<double, 3>>& truth)
{
    return {mean_difference(colours, truth), mean_difference(colours, truth, best_gains(colours, truth))};
}

// The distance from the neutral axis in the a*b* plane: a* = 3 and b* = 4 give 5, and a perfect
// grey gives 0 whatever its lightness.
double chroma(const linear_rgb& colour)
{
    const lumaret::colour_triple lab = lumaret::lab_from_linear_srgb(colour);
    return std::hypot(lab[1], lab[2]);
}

// The patch's central region as a crop region.
lumaret::crop_region region_of(const std::array<double, 4>& patch)
{
    // The patch is stored as left, top, right, bottom in fractions of the frame, the same order as
    // the crop region's corners, so the values carry over unscaled.
    return {float(patch[0]), float(patch[1]), float(patch[2]), float(patch[3]), false};
}

// One stock's results, filled by evaluate and only read by main. The two-element arrays are
// indexed by the noisy flag, 0 for clean and 1 for noisy.
struct stock_figures {
    // A set calibrated on measured densities, default settings and neutral none.
    figures calibrated_default[2], calibrated_none[2];  // clean, noisy
    // Keyed by scene content. main looks the scenes up with at(), which throws on a missing key,
    // so evaluate has to fill both maps for every scene main prints.
    std::map<tools::target_colours, figures> no_clicks, no_clicks_none;
    double grey_chroma_calibrated = 0.0, grey_chroma_chart = 0.0, grey_chroma_default = 0.0;
    double noisy_chart_no_clicks = 0.0, clean_chart_no_clicks = 0.0;
    double roll_spread = 0.0, roll_spread_none = 0.0;
};

// Starts from the shipped files and changes nothing but the film list, so the tables show what the
// defaults do.
lumaret::configuration shipped_settings(const tools::shipped_film& film)
{
    lumaret::configuration settings = lumaret::read_configuration(
        RESOURCES + "/default.toml", RESOURCES + "/curves", RESOURCES + "/calibration");
    // The list is cut down to this stock, under the same name that evaluate later passes to
    // make_recipe.
    settings.films = {{film.name, RESOURCES + "/curves/" + film.file_name}};
    return settings;
}

// Changes the settings in place, so callers work on a copy of the shipped ones and convert with
// the defaults before calling this.
void without_neutral(lumaret::configuration& settings)
{
    settings.neutral = lumaret::neutral_choice::none;
}

// Calibrates on a target negative with its measured densities, as a user with a
// densitometer does; returns the set's file.
std::string calibrate(const tools::shipped_film& film, const negative& clear, const negative& target,
                      const std::string& name)
{
    // The film base comes from the clear frame and is needed by the fit further down, so this
    // measurement has to come first.
    std::vector<double> film_base;
    lumaret::selection region;
    lumaret::measure_film_base(clear.file.string(), film_base, region, lumaret::patch_detection_parameters{});
    const fs::path reference = FOLDER / (name + ".txt");
    // calibrate_target takes its reference as a path, so the generator's densities are first
    // written out as a file.
    fixtures::write_reference_densities(reference, target.facts.reference);
    lumaret::film_curve curve;
    lumaret::load_curves(RESOURCES + "/curves/" + film.file_name, curve);
    lumaret::internal::image_base<unsigned short> image;
    const lumaret::target_calibration fitted =
        lumaret::calibrate_target(target.file.string(), reference.string(), film_base, curve, image);
    const lumaret::calibration_matrices& m = fitted.matrices;
    const std::string set = (FOLDER / (name + ".calibration")).string();
    // All six matrices are stored, together with the kind of reference they were fitted to;
    // calibrate_on_chart stores its set with the other kind.
    lumaret::save_transform_matrix(set, m.transform_linear.data(), m.transform_polynomial.data(),
                                   m.cct_linear.data(), m.cct_polynomial.data(), m.scene_linear.data(),
                                   m.scene_polynomial.data(), lumaret::calibration_kind::density_table);
    return set;
}

// The counterpart of calibrate for a chart whose colours are known but whose densities are not:
// the reference holds XYZ values instead of measured densities. The film base and the curve are
// obtained in the same way.
std::string calibrate_on_chart(const tools::shipped_film& film, const negative& clear, const negative& chart)
{
    std::vector<double> film_base;
    lumaret::selection region;
    lumaret::measure_film_base(clear.file.string(), film_base, region, lumaret::patch_detection_parameters{});
    const fs::path reference = FOLDER / "chart.csv";
    {
        // The stream has its own scope so that its destructor flushes and closes the file before
        // read_chart_reference opens it.
        std::ofstream out(reference);
        out << "X,Y,Z\n";
        for (const auto& colour : chart.facts.patch_colours) {
            // The reference is written relative to D50, unlike the dE*ab figures, which are taken
            // under D65. The rows follow the order of patch_colours.
            const lumaret::colour_triple xyz = lumaret::xyz_from_linear_srgb(colour, lumaret::D50_WHITE);
            out << fmt::format("{:.6f},{:.6f},{:.6f}\n", xyz[0], xyz[1], xyz[2]);
        }
    }
    lumaret::film_curve curve;
    lumaret::load_curves(RESOURCES + "/curves/" + film.file_name, curve);
    lumaret::internal::image_base<unsigned short> image;
    const lumaret::chart_calibration fitted = lumaret::calibrate_chart(
        chart.file.string(), lumaret::read_chart_reference(reference.string()), film_base, curve, image);
    const lumaret::calibration_matrices& m = fitted.fit.matrices;
    const std::string set = (FOLDER / "chart.calibration").string();
    lumaret::save_transform_matrix(set, m.transform_linear.data(), m.transform_polynomial.data(),
                                   m.cct_linear.data(), m.cct_polynomial.data(), m.scene_linear.data(),
                                   m.scene_polynomial.data(), lumaret::calibration_kind::chart_colours);
    return set;
}

// Runs every experiment for one stock. The clear frame is generated first because the base density
// and both calibrations depend on it; clear.dng must therefore stay in place until
// calibrate_on_chart has run.
stock_figures evaluate(const tools::shipped_film& film)
{
    stock_figures result;
    const lumaret::configuration shipped = shipped_settings(film);
    const negative clear = make(film.folder, fixtures::scene_kind::CLEAR_FRAME, tools::target_colours::chart, false,
                                0.0, "clear.dng");
    // Measured on the middle half of the clear frame in each direction. Every recipe below shares
    // this one base, so the differences between figures come from the calibration set, the neutral
    // setting and the negative.
    const lumaret::density_triple base =
        lumaret::measure_region_density(clear.file.string(), {0.25f, 0.25f, 0.75f, 0.75f, false}).density;

    // Each pass calibrates on the very target it then converts, so these figures show how well a
    // set fits its own negative, first clean and then noisy.
    for (const bool noisy : {false, true}) {
        const negative target = make(film.folder, fixtures::scene_kind::COLOR_TARGET, tools::target_colours::chart,
                                     noisy, 0.0, "target.dng");
        lumaret::configuration settings = shipped;
        // The second pass overwrites the set's file, so a recipe that uses "Measured" has to be
        // made within the pass that calibrated it.
        settings.calibration["Measured"] = calibrate(film, clear, target, "measured");
        const auto truth = target.facts.patch_colours;
        // The default figure is taken first because without_neutral then alters the same settings.
        result.calibrated_default[noisy] =
            measure(patch_colours(target, lumaret::make_recipe(settings, film.name, "Measured", base)), truth);
        without_neutral(settings);
        const lumaret::conversion_recipe none = lumaret::make_recipe(settings, film.name, "Measured", base);
        result.calibrated_none[noisy] = measure(patch_colours(target, none), truth);
        // The grey is clicked on top of the neutral none recipe, so the automatic neutral has no
        // part in its chroma. Only the clean pass is used, which keeps grain out of the figure.
        if (!noisy)
            result.grey_chroma_calibrated =
                chroma(patch_colours(target, none, {region_of(target.facts.patch_centres[GREY])})[GREY]);
    }

    // No clicks on scenes of differing content, and the chart clean and noisy.
    std::vector<tools::target_colours> scenes = tools::scene_themes();
    // The chart is added to the themes as one more scene; main builds the same list for its table.
    scenes.push_back(tools::target_colours::chart);
    for (const tools::target_colours scene : scenes) {
        // Always noisy, and the same frame serves both conversions below, so the two maps differ
        // by the neutral setting alone.
        const negative frame = make(film.folder, fixtures::scene_kind::COLOR_TARGET, scene, true, 0.0, "scene.dng");
        lumaret::configuration settings = shipped;
        result.no_clicks[scene] =
            measure(patch_colours(frame, lumaret::make_recipe(settings, film.name, "Default", base)),
                    frame.facts.patch_colours);
        without_neutral(settings);
        result.no_clicks_none[scene] =
            measure(patch_colours(frame, lumaret::make_recipe(settings, film.name, "Default", base)),
                    frame.facts.patch_colours);
    }
    // Taken from the loop above instead of being converted again, which works only because the
    // chart was among the scenes.
    result.noisy_chart_no_clicks = result.no_clicks[tools::target_colours::chart].delivered;
    {
        const negative clean = make(film.folder, fixtures::scene_kind::COLOR_TARGET, tools::target_colours::chart,
                                    false, 0.0, "clean.dng");
        // Uses the shipped settings unchanged, as the noisy figure does, so the pair shows the
        // effect of grain and vignetting.
        result.clean_chart_no_clicks =
            measure(patch_colours(clean, lumaret::make_recipe(shipped, film.name, "Default", base)),
                    clean.facts.patch_colours)
                .delivered;
        lumaret::configuration settings = shipped;
        without_neutral(settings);
        const lumaret::conversion_recipe none = lumaret::make_recipe(settings, film.name, "Default", base);
        // The same grey and click as for the measured set, but with the shipped "Default" set, so
        // the three chroma figures compare the sets.
        result.grey_chroma_default =
            chroma(patch_colours(clean, none, {region_of(clean.facts.patch_centres[GREY])})[GREY]);
        // These settings already have the neutral off, so the chart set is judged on the click
        // alone, like the other two.
        settings.calibration["Chart"] = calibrate_on_chart(film, clear, clean);
        const lumaret::conversion_recipe chart = lumaret::make_recipe(settings, film.name, "Chart", base);
        result.grey_chroma_chart =
            chroma(patch_colours(clean, chart, {region_of(clean.facts.patch_centres[GREY])})[GREY]);
    }

    // A roll of one chart shot at -1 to +2 stops, no clicks: the mean distance of each
    // patch from its mean over the roll.
    for (const bool neutral : {true, false}) {
        // Copied afresh for each pass, so turning the neutral off in the second cannot affect the
        // first.
        lumaret::configuration settings = shipped;
        if (!neutral)
            without_neutral(settings);
        // One recipe serves all four exposures, so nothing in it is adapted to a single frame by
        // hand.
        const lumaret::conversion_recipe recipe = lumaret::make_recipe(settings, film.name, "Default", base);
        std::vector<std::vector<linear_rgb>> frames;
        // Each negative is decoded and converted before the next overwrites roll.dng; only the
        // patch colours are kept, one vector per exposure.
        for (const double stops : {-1.0, 0.0, 1.0, 2.0})
            frames.push_back(patch_colours(make(film.folder, fixtures::scene_kind::COLOR_TARGET,
                                                tools::target_colours::chart, true, stops, "roll.dng"),
                                           recipe));
        double spread = 0.0;
        // Every frame must deliver at least the chart's 24 patches, as they are indexed without a
        // check.
        for (std::size_t k = 0; k < 24; ++k) {
            // Starts at zero because each frame adds its share of the mean to it. The mean is
            // taken in Lab, where the distances are measured, not in linear light.
            lumaret::colour_triple mean{};
            for (const auto& frame : frames) {
                const lumaret::colour_triple lab = lumaret::lab_from_linear_srgb(frame[k]);
                for (std::size_t c = 0; c < 3; ++c)
                    mean[c] += lab[c] / double(frames.size());
            }
            // Each distance is divided by 24 x 4 = 96, so the sum is already the average. A patch
            // with L* of 48, 50, 50 and 52 and constant a*b* has a mean of 50 and distances 2, 0,
            // 0 and 2, an average of 1. Changes in lightness count as well as changes in hue.
            for (const auto& frame : frames)
                spread += lumaret::delta_e_ab(lumaret::lab_from_linear_srgb(frame[k]), mean) /
                          double(24 * frames.size());
        }
        (neutral ? result.roll_spread : result.roll_spread_none) = spread;
    }
    return result;
}

// Formats a table cell as delivered / balanced, the order the headings announce.
std::string pair(const figures& f)
{
    return fmt::format("{:.2f} / {:.2f}", f.delivered, f.balanced);
}

}  // namespace

// Evaluates all stocks before printing, because the second table averages over them. An exception
// from a failed decode ends the run before any table is printed.
int main(int argc, char** argv)
{
    fs::create_directories(FOLDER);
    const std::vector<tools::shipped_film> films = bench::stocks_asked(argc, argv);
    std::vector<stock_figures> results;
    // Results are appended in the order of films, so one index serves both vectors in the tables
    // below.
    for (const auto& film : films)
        results.push_back(evaluate(film));

    fmt::print("\nA set calibrated on measured densities, its own target (mean dE*ab as delivered / after the best "
               "gains):\n\n| stock | clean: default | clean: neutral none | noisy: default | noisy: neutral none |"
               "\n|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < films.size(); ++i) {
        const stock_figures& r = results[i];
        // The columns run clean then noisy, each with the default before neutral none, matching
        // the heading.
        fmt::print("| {} | {} | {} | {} | {} |\n", films[i].name, pair(r.calibrated_default[0]),
                   pair(r.calibrated_none[0]), pair(r.calibrated_default[1]), pair(r.calibrated_none[1]));
    }

    // Has to be the list evaluate went through, or at() below throws for a scene without figures.
    std::vector<tools::target_colours> scenes = tools::scene_themes();
    scenes.push_back(tools::target_colours::chart);
    fmt::print("\nNo clicks, with grain and vignetting: mean dE*ab over the stocks as delivered / after the best "
               "gains (worst stock's delivered):\n\n| scene | defaults | neutral none |\n|---|---|---|\n");
    for (const tools::target_colours scene : scenes) {
        figures mean_default, mean_none;
        double worst = 0.0;
        for (const stock_figures& r : results) {
            // Each stock adds its value divided by the number of stocks, so the sums are means:
            // delivered values 2 and 4 give 1 + 2 = 3, with a worst of 4.
            mean_default.delivered += r.no_clicks.at(scene).delivered / double(results.size());
            mean_default.balanced += r.no_clicks.at(scene).balanced / double(results.size());
            mean_none.delivered += r.no_clicks_none.at(scene).delivered / double(results.size());
            mean_none.balanced += r.no_clicks_none.at(scene).balanced / double(results.size());
            // Tracks only the delivered figure under the defaults, which is why the neutral none
            // column has no worst value.
            worst = std::max(worst, r.no_clicks.at(scene).delivered);
        }
        fmt::print("| {} | {} ({:.2f}) | {} |\n", tools::name_of(scene), pair(mean_default), worst, pair(mean_none));
    }

    fmt::print("\nPer stock: a neutral region on the grey (its C*ab: measured set, chart set, default), no clicks on "
               "the chart clean and noisy, and one chart across -1..+2 stops (mean dE*ab from each patch's mean):\n\n"
               "| stock | grey C*ab | chart, clean / noisy | roll spread, defaults / neutral none |\n"
               "|---|---|---|---|\n");
    for (std::size_t i = 0; i < films.size(); ++i) {
        const stock_figures& r = results[i];
        // The chart figures are passed clean before noisy, and the roll with the defaults before
        // neutral none, as the heading lists them.
        fmt::print("| {} | {:.2f} / {:.2f} / {:.2f} | {:.2f} / {:.2f} | {:.2f} / {:.2f} |\n", films[i].name,
                   r.grey_chroma_calibrated, r.grey_chroma_chart, r.grey_chroma_default, r.clean_chart_no_clicks,
                   r.noisy_chart_no_clicks, r.roll_spread, r.roll_spread_none);
    }
    // Comes last, since everything the tables need is already in memory and the generated files
    // are no longer read.
    fs::remove_all(FOLDER);
    return 0;
}
