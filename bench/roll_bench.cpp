// Roll analysis on generated rolls: eight frames of differing content (the scene
// themes) as a camera scans them (rebate, holes, holder), with grain and vignetting,
// on every shipped stock, each roll shot at -1, 0, +1 and +2 stops; no clicks, the
// shipped settings. Each frame is converted frame by frame (automatic neutral and
// exposure of its own, as before) and with the roll solved once; every positive is
// written as a TIFF, read back and compared with the surfaces' true colours (dE*ab,
// D65). Reported per stock, over its four rolls:
//   - mean dE*ab as delivered, and the worst frame's;
//   - the greys' largest C*ab (patches whose true C*ab is under 2), and their largest
//     cast: how far a grey's a*b* lies from its true colour's, which leaves out what
//     chroma a near-white surface has of its own;
//   - the same surface on different frames (true colours within 1 dE): their mean
//     and largest difference in the positives;
//   - a frame of tungsten light added to the 0-stop roll: flagged or not;
// and, on a roll of the eight scenes on 24-megapixel frames (the first stock asked) at
// half size, what the analysis adds to the roll's conversion: the roll converted with
// its analysis (which decodes every frame and hands it to the conversion, as a folder
// run does) against the roll converted from its solution (as --roll-from), one frame
// per core (the default -j) and one at a time (-j 1), the least of five runs, on the
// clock and in processor time.
// Prints Markdown tables.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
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

// The positive's patches, converted as asked, written and read back.
std::vector<linear_rgb> convert(const frame& negative, const lumaret::conversion_recipe& recipe,
                                const std::optional<lumaret::roll_choice>& roll)
{
    lumaret::camera_frame decoded;
    std::string failure;
    if (!lumaret::decode_frame(negative.file.string(), false, decoded, failure))
        throw std::runtime_error(failure);
    lumaret::conversion_request request{negative.file.string(), {}, {}, 0};
    request.roll = roll;
    const lumaret::conversion_result result = lumaret::convert_frame(decoded, recipe, request);
    const fs::path written = FOLDER / "positive.tiff";
    lumaret::write_positive(result.positive, written.string(), result.output);
    return bench::patch_means(written, negative.facts.patch_centres);
}

struct figures {
    double mean = 0.0, worst_frame = 0.0, grey_chroma = 0.0, grey_cast = 0.0, same_mean = 0.0, same_worst = 0.0;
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
                into.grey_cast = std::max(into.grey_cast, std::hypot(out[1] - lab[1], out[2] - lab[2]));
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
        for (const frame& item : frames) {
            rolled.push_back(convert(item, recipe, lumaret::choice_for(analysis.solution, item.file.string())));
            per_frame.push_back(convert(item, recipe, std::nullopt));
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

// Time taken: on the clock, and by the process on every core (less touched by other
// work on a shared machine, and what a user's other work would wait for).
struct spent {
    double wall = INFINITY;
    double processor = INFINITY;

    static spent now()
    {
        timespec processor_time{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processor_time);
        return {std::chrono::duration<double>(clock_type::now().time_since_epoch()).count(),
                double(processor_time.tv_sec) + 1e-9 * double(processor_time.tv_nsec)};
    }
    spent since(const spent& start) const { return {wall - start.wall, processor - start.processor}; }
    // Each the least of the runs: other work on the machine only ever adds.
    void least(const spent& run)
    {
        wall = std::min(wall, run.wall);
        processor = std::min(processor, run.processor);
    }
};

// Converts and writes the roll's frames `jobs` at a time, each on its share of the
// cores, as a folder run does: each worker decodes into a frame of its own, or takes
// the one the analysis kept.
void convert_roll(const std::vector<frame>& frames, const lumaret::conversion_recipe& recipe,
                  const lumaret::roll_solution& solution, int jobs, kept_frames* kept)
{
    const int threads = std::max(1, int(std::thread::hardware_concurrency()) / jobs);
    std::atomic<std::size_t> next{0};
    const auto work = [&](int worker) {
        lumaret::camera_frame decoded;
        for (std::size_t i = next++; i < frames.size(); i = next++) {
            const std::string file = frames[i].file.string();
            if (kept) {
                const std::lock_guard<std::mutex> hold(kept->lock);
                decoded = std::move(kept->frames.at(file));
                kept->frames.erase(file);
            } else if (std::string failure;
                       !lumaret::decode_frame(file, {false, lumaret::demosaic_method::directional, threads}, decoded,
                                              failure)) {
                throw std::runtime_error(failure);
            }
            lumaret::conversion_request request{file, {}, {}, threads};
            request.roll = lumaret::choice_for(solution, file);
            const lumaret::conversion_result result = lumaret::convert_frame(decoded, recipe, request);
            lumaret::write_positive(result.positive, (FOLDER / fmt::format("positive-{}.tiff", worker)).string(),
                                    result.output);
        }
    };
    std::vector<std::thread> pool;
    for (int worker = 1; worker < jobs; ++worker)
        pool.emplace_back(work, worker);
    work(0);
    for (std::thread& thread : pool)
        thread.join();
}

struct roll_timing {
    int jobs = 1;
    spent with_analysis;  // analysing, then converting the frames it kept
    spent from_solution;  // decoding and converting, the roll's solution given (--roll-from)
};

// The roll converted `jobs` frames at a time with its analysis and from its solution,
// the least of five runs.
roll_timing time_roll(const std::vector<frame>& frames, const tools::shipped_film& film, int jobs)
{
    roll_timing timing;
    timing.jobs = jobs;
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    for (int run = 0; run < 5; ++run) {
        lumaret::conversion_recipe recipe = lumaret::make_recipe(shipped_settings(film), film.name, "Default", {});
        kept_frames kept;
        spent started = spent::now();
        // As a folder run: the analysis looks at a frame on every core, whatever -j.
        const lumaret::roll_analysis analysis = analyse(frames, recipe, &kept, cores);
        convert_roll(frames, recipe, analysis.solution, jobs, &kept);
        timing.with_analysis.least(spent::now().since(started));
        started = spent::now();
        convert_roll(frames, recipe, analysis.solution, jobs, nullptr);
        timing.from_solution.least(spent::now().since(started));
    }
    return timing;
}

std::vector<roll_timing> time_rolls(const tools::shipped_film& film)
{
    const fs::path folder = FOLDER / "full-size";
    fs::create_directories(folder);
    std::vector<frame> frames;
    for (const tools::target_colours theme : tools::scene_themes())
        frames.push_back(make(film.folder, theme, 0.0, folder / fmt::format("{:02}.dng", frames.size() + 1),
                              {1.0, 1.0, 1.0}, true));
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    std::vector<roll_timing> timings{time_roll(frames, film, cores)};
    if (cores > 1)
        timings.push_back(time_roll(frames, film, 1));
    fs::remove_all(folder);
    return timings;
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
               "| stock | mean dE*ab | worst frame | greys' largest C*ab | greys' largest cast | same surface across "
               "frames, mean | ... largest |\n|---|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < films.size(); ++i) {
        const figures& before = results[i].per_frame;
        const figures& after = results[i].roll;
        fmt::print("| {} | {} | {} | {} | {} | {} | {} |\n", films[i].name,
                   side_by_side(before, after, &figures::mean, true),
                   side_by_side(before, after, &figures::worst_frame, false),
                   side_by_side(before, after, &figures::grey_chroma, false),
                   side_by_side(before, after, &figures::grey_cast, false),
                   side_by_side(before, after, &figures::same_mean, true),
                   side_by_side(before, after, &figures::same_worst, false));
    }

    fmt::print("\nA frame of tungsten light added to the 0-stop roll:\n\n"
               "| stock | tungsten frame flagged | other frames flagged |\n|---|---|---|\n");
    for (std::size_t i = 0; i < films.size(); ++i)
        fmt::print("| {} | {} | {} |\n", films[i].name, results[i].tungsten_flagged ? "yes" : "no",
                   results[i].tungsten_frames_flagged);

    fmt::print("\nEight 24-megapixel frames at half size, the least of five runs: the roll converted with its analysis "
               "(the analysis, then converting and writing the frames it decoded) and from its solution (as "
               "--roll-from: decoding, converting and writing each frame), on the clock and in processor time, and "
               "what the analysis adds:\n\n"
               "| frames at a time (-j) | with the analysis s | from the solution s | the analysis' cost | "
               "processor s, with / from | the analysis' cost in processor time |\n|---|---|---|---|---|---|\n");
    for (const roll_timing& timing : time_rolls(films.front())) {
        const spent cost = timing.with_analysis.since(timing.from_solution);
        fmt::print("| {} | {:.2f} | {:.2f} | {:+.2f} s, {:+.1f} % | {:.2f} / {:.2f} | {:+.2f} s, {:+.1f} % |\n",
                   timing.jobs, timing.with_analysis.wall, timing.from_solution.wall, cost.wall,
                   100.0 * cost.wall / timing.from_solution.wall, timing.with_analysis.processor,
                   timing.from_solution.processor, cost.processor,
                   100.0 * cost.processor / timing.from_solution.processor);
    }
    fs::remove_all(FOLDER);
    return 0;
}
