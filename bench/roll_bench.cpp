// Roll analysis on generated rolls: eight frames of differing content (the scene
// themes) as a camera scans them (rebate, holes, holder), with grain and vignetting,
// on every shipped stock, each roll shot at -1, 0, +1 and +2 stops; no clicks, the
// shipped settings. Each frame is converted frame by frame (automatic neutral and
// exposure of its own, as before) and with the roll solved once; every positive is
// written as a TIFF, read back and compared with the surfaces' true colours (dE*ab,
// D65). Reported per stock, over its four rolls:
//   - mean dE*ab as delivered, and the worst frame's;
//   - the greys' largest C*ab (patches whose true C*ab is under 2);
//   - the same surface on different frames (true colours within 1 dE): their mean
//     and largest difference in the positives;
//   - a frame of tungsten light added to the 0-stop roll: flagged or not;
// and, on a roll of the eight scenes on 24-megapixel frames (the first stock asked),
// the analysis' cost against the roll's conversion at half size, one frame at a time
// on every core (as -j 1), the least of three runs: the analysis decodes every frame and hands it to the
// conversion, as a folder run does, so its cost is its time less that of decoding the
// frames, against the roll's conversion: decoding, converting and writing.
// Prints Markdown tables.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/support/stocks_asked.hpp"
#include "bench/support/tiff_colours.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/image/cie_lab.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/roll/roll_analysis.hpp"
#include "core/settings/configuration.hpp"
#include "tools/film_data/shipped_films.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
namespace tools = lumaret::tools;
using bench::linear_rgb;
using clock_type = std::chrono::steady_clock;

const fs::path FOLDER = fs::temp_directory_path() / "lumaret-roll-bench";
const std::string RESOURCES = LUMARET_RESOURCES_PATH;
constexpr double STOPS[] = {-1.0, 0.0, 1.0, 2.0};
constexpr std::array<double, 3> TUNGSTEN{1.6, 1.0, 0.45};

struct frame {
    fs::path file;
    fixtures::negative_facts facts;
};

frame make(const std::string& stock, tools::target_colours colours, double stops, const fs::path& file,
           const std::array<double, 3>& light = {1.0, 1.0, 1.0}, bool full_size = false)
{
    fixtures::negative_parameters parameters;
    if (full_size) {
        parameters.width = 6000;
        parameters.height = 4000;
    }
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.film_stock = stock;
    parameters.surround = true;
    parameters.noise = 1.0;
    parameters.vignetting = 0.05;
    parameters.colours = colours;
    parameters.exposure_offset = stops * std::log10(2.0);
    parameters.scene_light = light;
    parameters.preview = fixtures::preview_kind::NONE;
    parameters.seed = unsigned(int(colours) + 1);
    return {file, fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, file)};
}

// The positive's patches, converted as asked from the frame decoded (or decoded
// here when none is given), written and read back; `seconds` receives the time of
// decoding, converting and writing.
std::vector<linear_rgb> convert(const frame& negative, const lumaret::conversion_recipe& recipe,
                                const std::optional<lumaret::roll_choice>& roll, double& seconds,
                                const lumaret::camera_frame* decoded = nullptr)
{
    const auto started = clock_type::now();
    lumaret::camera_frame own;
    if (!decoded) {
        std::string failure;
        if (!lumaret::decode_frame(negative.file.string(), false, own, failure))
            throw std::runtime_error(failure);
        decoded = &own;
    }
    lumaret::conversion_request request{negative.file.string(), {}, {}, 0};
    request.roll = roll;
    const lumaret::conversion_result result = lumaret::convert_frame(*decoded, recipe, request);
    const fs::path written = FOLDER / "positive.tiff";
    lumaret::write_positive(result.positive, written.string(), result.output);
    seconds += std::chrono::duration<double>(clock_type::now() - started).count();
    return bench::patch_means(written, negative.facts.patch_centres);
}

struct figures {
    double mean = 0.0, worst_frame = 0.0, grey_chroma = 0.0, same_mean = 0.0, same_worst = 0.0;
    int rolls = 0;
};

// Adds one roll's frames to the figures.
void measure(const std::vector<frame>& frames, const std::vector<std::vector<linear_rgb>>& colours, figures& into)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        double frame_sum = 0.0;
        for (std::size_t k = 0; k < colours[f].size(); ++k) {
            const auto& truth = frames[f].facts.patch_colours[k];
            frame_sum += bench::delta_e(colours[f][k], truth);
            const lumaret::colour_triple lab = lumaret::lab_from_linear_srgb(truth);
            if (std::hypot(lab[1], lab[2]) < 2.0) {
                const lumaret::colour_triple out = lumaret::lab_from_linear_srgb(colours[f][k]);
                into.grey_chroma = std::max(into.grey_chroma, std::hypot(out[1], out[2]));
            }
        }
        sum += frame_sum;
        count += colours[f].size();
        into.worst_frame = std::max(into.worst_frame, frame_sum / double(colours[f].size()));
    }
    double same = 0.0;
    int pairs = 0;
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (std::size_t g = f + 1; g < frames.size(); ++g)
            for (std::size_t k = 0; k < colours[f].size(); ++k)
                for (std::size_t j = 0; j < colours[g].size(); ++j)
                    if (bench::delta_e(frames[f].facts.patch_colours[k], frames[g].facts.patch_colours[j]) < 1.0) {
                        const double apart = bench::delta_e(colours[f][k], colours[g][j]);
                        same += apart;
                        ++pairs;
                        into.same_worst = std::max(into.same_worst, apart);
                    }
    into.mean += sum / double(count);
    into.same_mean += pairs > 0 ? same / pairs : 0.0;
    ++into.rolls;
}

struct stock_figures {
    figures per_frame, roll;
    bool tungsten_flagged = false;
    int tungsten_frames_flagged = 0;  // others flagged with it
};

lumaret::configuration shipped_settings(const tools::shipped_film& film)
{
    lumaret::configuration settings = lumaret::read_configuration(
        RESOURCES + "/default.toml", RESOURCES + "/curves", RESOURCES + "/calibration");
    settings.films = {{film.name, RESOURCES + "/curves/" + film.file_name}};
    return settings;
}

// The frames an analysis decoded, by file, for the conversion.
struct kept_frames {
    std::mutex lock;
    std::map<std::string, lumaret::camera_frame> frames;
};

lumaret::roll_analysis analyse(const std::vector<frame>& frames, lumaret::conversion_recipe& recipe,
                               kept_frames* kept = nullptr, int threads = 2)
{
    std::vector<std::string> files;
    for (const frame& item : frames)
        files.push_back(item.file.string());
    lumaret::roll_analysis_options options;
    options.threads = threads;
    if (kept)
        options.keep = [kept](const std::string& file, lumaret::camera_frame&& decoded,
                              const std::optional<lumaret::base_estimate>&) {
            const std::lock_guard<std::mutex> hold(kept->lock);
            kept->frames[file] = std::move(decoded);
        };
    lumaret::roll_analysis analysis = lumaret::analyse_roll(files, recipe, options);
    if (!analysis.base.found)
        throw std::runtime_error("no film base found on the roll");
    analysis.solution.roll = "bench";
    return analysis;
}

stock_figures evaluate(const tools::shipped_film& film)
{
    stock_figures result;
    const lumaret::configuration settings = shipped_settings(film);
    for (const double stops : STOPS) {
        const fs::path folder = FOLDER / fmt::format("{:+.0f}", stops);
        fs::create_directories(folder);
        std::vector<frame> frames;
        for (const tools::target_colours theme : tools::scene_themes())
            frames.push_back(make(film.folder, theme, stops, folder / fmt::format("{:02}.dng", frames.size() + 1)));

        lumaret::conversion_recipe recipe = lumaret::make_recipe(settings, film.name, "Default", {});
        const lumaret::roll_analysis analysis = analyse(frames, recipe);
        std::vector<std::vector<linear_rgb>> per_frame, rolled;
        double ignored = 0.0;
        for (const frame& item : frames) {
            rolled.push_back(
                convert(item, recipe, lumaret::choice_for(analysis.solution, item.file.string()), ignored));
            per_frame.push_back(convert(item, recipe, std::nullopt, ignored));
        }
        measure(frames, per_frame, result.per_frame);
        measure(frames, rolled, result.roll);

        if (stops == 0.0) {
            frames.push_back(make(film.folder, tools::target_colours::grey_rich, stops, folder / "09.dng", TUNGSTEN));
            lumaret::conversion_recipe again = lumaret::make_recipe(settings, film.name, "Default", {});
            const lumaret::roll_solution solution = analyse(frames, again).solution;
            for (const lumaret::frame_solution& entry : solution.frames) {
                if (entry.file == "09.dng")
                    result.tungsten_flagged = entry.flagged;
                else
                    result.tungsten_frames_flagged += entry.flagged;
            }
        }
    }
    return result;
}

struct roll_timing {
    double analysis = 0.0;  // decoding every frame included
    double decoding = 0.0;  // decoding every frame alone
    double kept = 0.0;      // converting and writing the frames the analysis decoded
};

roll_timing time_roll(const tools::shipped_film& film)
{
    const fs::path folder = FOLDER / "full-size";
    fs::create_directories(folder);
    std::vector<frame> frames;
    for (const tools::target_colours theme : tools::scene_themes())
        frames.push_back(make(film.folder, theme, 0.0, folder / fmt::format("{:02}.dng", frames.size() + 1),
                              {1.0, 1.0, 1.0}, true));
    // Each figure the least of three runs: other work on the machine only ever adds.
    roll_timing timing{INFINITY, INFINITY, INFINITY};
    for (int run = 0; run < 3; ++run) {
        roll_timing once;
        auto started = clock_type::now();
        for (const frame& item : frames) {
            lumaret::camera_frame decoded;
            std::string failure;
            if (!lumaret::decode_frame(item.file.string(), false, decoded, failure))
                throw std::runtime_error(failure);
        }
        once.decoding = std::chrono::duration<double>(clock_type::now() - started).count();
        lumaret::conversion_recipe recipe = lumaret::make_recipe(shipped_settings(film), film.name, "Default", {});
        kept_frames kept;
        started = clock_type::now();
        const lumaret::roll_analysis analysis = analyse(frames, recipe, &kept, 1);
        once.analysis = std::chrono::duration<double>(clock_type::now() - started).count();
        for (const frame& item : frames) {
            const lumaret::camera_frame decoded = std::move(kept.frames.at(item.file.string()));
            kept.frames.erase(item.file.string());
            convert(item, recipe, lumaret::choice_for(analysis.solution, item.file.string()), once.kept, &decoded);
        }
        timing = {std::min(timing.analysis, once.analysis), std::min(timing.decoding, once.decoding),
                  std::min(timing.kept, once.kept)};
    }
    fs::remove_all(folder);
    return timing;
}

// One measure frame by frame and with the roll solved once, side by side.
std::string side_by_side(const figures& before, const figures& after, double figures::*measure, bool per_roll)
{
    const double divide_before = per_roll ? std::max(1, before.rolls) : 1.0;
    const double divide_after = per_roll ? std::max(1, after.rolls) : 1.0;
    return fmt::format("{:.2f} / {:.2f}", before.*measure / divide_before, after.*measure / divide_after);
}

}  // namespace

int main(int argc, char** argv)
{
    fs::create_directories(FOLDER);
    const std::vector<tools::shipped_film> films = bench::stocks_asked(argc, argv);
    std::vector<stock_figures> results;
    for (const auto& film : films)
        results.push_back(evaluate(film));

    fmt::print("\nRolls of eight scenes at -1, 0, +1 and +2 stops, no clicks, frame by frame / the roll solved once:\n\n"
               "| stock | mean dE*ab | worst frame | greys' largest C*ab | same surface across frames, mean | "
               "... largest |\n|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < films.size(); ++i) {
        const figures& before = results[i].per_frame;
        const figures& after = results[i].roll;
        fmt::print("| {} | {} | {} | {} | {} | {} |\n", films[i].name,
                   side_by_side(before, after, &figures::mean, true),
                   side_by_side(before, after, &figures::worst_frame, false),
                   side_by_side(before, after, &figures::grey_chroma, false),
                   side_by_side(before, after, &figures::same_mean, true),
                   side_by_side(before, after, &figures::same_worst, false));
    }

    fmt::print("\nA frame of tungsten light added to the 0-stop roll:\n\n"
               "| stock | tungsten frame flagged | other frames flagged |\n|---|---|---|\n");
    for (std::size_t i = 0; i < films.size(); ++i)
        fmt::print("| {} | {} | {} |\n", films[i].name, results[i].tungsten_flagged ? "yes" : "no",
                   results[i].tungsten_frames_flagged);

    const roll_timing timing = time_roll(films.front());
    const double cost = timing.analysis - timing.decoding;
    const double conversion = timing.decoding + timing.kept;
    fmt::print("\nEight 24-megapixel frames, one at a time, half size, the least of three runs: the analysis (decoding "
               "included), decoding alone, converting and writing the frames decoded, and the analysis' cost (less "
               "the decoding) against the roll's conversion (decoding, converting and writing):\n\n"
               "| analysis s | decoding s | converting s | analysis' cost |\n|---|---|---|---|\n"
               "| {:.2f} | {:.2f} | {:.2f} | {:.2f} s, {:.1f} % of {:.2f} s |\n",
               timing.analysis, timing.decoding, timing.kept, cost, 100.0 * cost / conversion, conversion);
    fs::remove_all(FOLDER);
    return 0;
}
