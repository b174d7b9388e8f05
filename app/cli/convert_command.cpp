/*
 * Converts RAW negatives into positives, one file or a whole roll. The parsed options are laid
 * over the configuration and the inputs become a list of jobs. Then prepare settles what the
 * frames share: recipe, film base, roll solution and neutral densities. run_roll does the
 * conversions and reports to printed_run, which writes through the progress counter. Preparation
 * has to be finished first, because the run is handed references and pointers into its result. A
 * frame that fails is tallied and gives status 1 at the end, while a fault in the request or a
 * roll base that cannot be found stops the command before any frame is converted.
 */
#include "app/cli/convert_command.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "app/cli/batch_progress.hpp"
#include "app/cli/cli_configuration.hpp"
#include "app/cli/convert_options.hpp"
#include "app/cli/usage_error.hpp"
#include "app/roll/roll_plan.hpp"
#include "app/roll/roll_report.hpp"
#include "app/roll/roll_run.hpp"
#include "app/roll/roll_solving.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/neutral_balance.hpp"
#include "core/film_base/region_density.hpp"
#include "core/film_base/roll_base.hpp"
#include "core/film_base/sensor_clipping.hpp"
#include "core/image/orientation.hpp"
#include "core/roll/roll_analysis.hpp"

namespace app::cli {

namespace {

namespace fs = std::filesystem;

// What every file of the batch shares, built once.
struct batch {
    // Carries the film base as well as the settings, so prepare updates it in place once a base
    // has been measured or found.
    lumaret::conversion_recipe recipe;
    // No base given: a single file finds its own; a roll has found one on its frames,
    // and each frame's own is compared with it.
    bool automatic_base = false;
    // Set together with automatic_base, when the batch is one file that the user named. The run
    // then takes the base from that frame itself.
    bool single_frame = false;
    // The one crop given on the command line, returned for whichever file the run asks about.
    lumaret::crop_region crop;
    std::vector<lumaret::crop_region> neutral_regions;
    std::optional<lumaret::roll_solution> roll = std::nullopt;  // solved once for every frame
    std::shared_ptr<decoded_frames> decoded = std::make_shared<decoded_frames>();  // by the analysis
};

// Quotes the names and separates them with commas, in the sorted order of the map: sets b and a
// come out as "a", "b".
std::string names_of(const std::map<std::string, std::string>& table)
{
    std::string names;
    for (const auto& [name, file] : table)
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    return names;
}

// Takes the configuration by value and returns it with the command line's choices laid over it.
// The film and the calibration set are checked first, then the merged settings, because a
// combination can be wrong although each half is valid.
lumaret::configuration settings_for(const convert_options& options, lumaret::configuration settings)
{
    // Looked up before the list of usable films, so that a faulty film is reported with its reason
    // and not as unknown.
    if (const auto unusable = settings.unusable_films.find(options.film); unusable != settings.unusable_films.end())
        throw usage_error(fmt::format("the film \"{}\" cannot be used: {}", options.film, unusable->second));
    if (!settings.films.contains(options.film))
        throw usage_error(fmt::format("unknown film \"{}\"; the films are {}", options.film, names_of(settings.films)));
    if (const auto unusable = settings.unusable_calibration.find(options.calibration.value_or(""));
        unusable != settings.unusable_calibration.end())
        throw usage_error(fmt::format("the calibration set \"{}\" cannot be used: {}", unusable->first,
                                      unusable->second));
    // When no set is named, prepare takes the last one in the table, so the table must not be
    // empty beyond this point.
    if (settings.calibration.empty())
        throw usage_error("no calibration set can be used: " + settings.unusable_calibration.begin()->second);
    if (options.calibration && !settings.calibration.contains(*options.calibration))
        throw usage_error(fmt::format("unknown calibration set \"{}\"; the sets are {}", *options.calibration,
                                      names_of(settings.calibration)));
    // Each was checked against its range when it was read.
    static_cast<lumaret::conversion_options&>(settings) = given_over(options, settings);
    // Tested after the merge because the two halves can come from different places, for example
    // linear output from the file and the colour model from the command line. The message depends
    // on which side asked for linear output.
    if (settings.linear_output && settings.model != lumaret::color_model::scene)
        throw usage_error(options.given.contains("linear_output")
                              ? "linear output (--linear) needs the scene colour model (--color-model scene)"
                                         : "the configuration's [output] linear = true needs the scene colour model: "
                                           "give --no-linear, or --color-model scene");
    // A setting the model in use does not have is named rather than passed over.
    if (options.given.contains("exposure") && settings.model != lumaret::color_model::scene)
        fmt::print(stderr, "--exposure applies to the scene colour model only (--color-model scene); the density "
                           "model has none and ignores it\n");
    return settings;
}

// Makes the list of frames to convert, turning a planning error into a usage error so that it ends
// with status 2.
std::vector<planned_frame> jobs_for(const convert_options& options)
{
    // Only a single input that is not a folder may have -o name a file. Two inputs with -o out.tif
    // are refused unless out.tif is an existing folder, since both positives would need the same
    // name.
    const bool one_file = options.inputs.size() == 1 && !is_folder(options.inputs[0]);
    if (options.output && !one_file && !is_folder(*options.output))
        throw usage_error(fmt::format("-o {}: with several inputs or a directory, -o must be an existing directory",
                                      options.output->string()));
    try {
        return plan_roll(options.inputs, options.output);
    } catch (const roll_plan_error& error) {
        throw usage_error(error.what());
    }
}

std::string region_text(const lumaret::crop_region& region)
{
    return fmt::format("{:.3f},{:.3f},{:.3f},{:.3f}", region.x0, region.y0, region.x1, region.y1);
}

std::string density_text(const lumaret::density_triple& density)
{
    return fmt::format("{:.4f} {:.4f} {:.4f}", density[0], density[1], density[2]);
}

// Shared by roll_base and solve_roll, so a roll without bare film is explained in the same words
// whether or not the roll is analysed.
std::string no_roll_base(std::size_t frames)
{
    return fmt::format("No film base was found on the {} frame{} looked at: none shows bare film (the rebate around "
                       "the picture, the gap between frames). Measure it on a clear frame of the roll (--base-from) "
                       "or give it (--base).",
                       frames, frames == 1 ? "" : "s");
}

// The roll's film base from its own frames; throws when none shows any.
lumaret::density_triple roll_base(const std::vector<planned_frame>& jobs, int threads,
                                  lumaret::input_encoding encoding)
{
    const lumaret::roll_base roll = lumaret::find_roll_base(frames_to_convert(jobs), threads, encoding);
    if (!roll.found)
        throw std::runtime_error(no_roll_base(roll.frames.size()));
    // Frames that showed bare film are counted separately from the frames looked at: with 36
    // frames of which 20 show some, the line says the median of 20 frames.
    const auto found = std::count_if(roll.frames.begin(), roll.frames.end(),
                                     [](const lumaret::frame_base& frame) { return frame.estimate.found; });
    fmt::print("film base of the roll: {}, the median of {} frame{}\n", density_text(roll.density), found,
               found == 1 ? "" : "s");
    return roll.density;
}

// The roll solved once from its frames, said and written beside the positives.
lumaret::roll_solution solve_roll(const convert_options& options, const std::vector<planned_frame>& jobs,
                                  batch& shared, int threads)
{
    const std::vector<std::string> frames = frames_to_convert(jobs);
    fmt::print("analysing the roll: {} frame{}\n", frames.size(), frames.size() == 1 ? "" : "s");
    // The analysis looks for a base itself only if the user gave none, and it is told whether
    // neutrals were given on the command line. It also receives the store of decoded frames, which
    // the later run is handed too.
    const solved_roll solved =
        solve_planned_roll(jobs, shared.recipe, shared.automatic_base,
                           !options.neutral.empty() || !options.neutral_from.empty(), threads, {}, {},
                           shared.decoded.get());
    // A missing base matters only if the roll was meant to supply it. This comes before the
    // description, which would otherwise report on a roll without a base.
    if (shared.automatic_base && !solved.analysis.base.found)
        throw std::runtime_error(no_roll_base(solved.analysis.base.frames.size()));
    for (const std::string& line : describe_roll(solved.analysis, shared.automatic_base))
        fmt::print("{}\n", line);
    // Failing to write the solution does not end the command: the solution in memory is returned
    // and used all the same.
    if (solved.write_failure.empty())
        fmt::print("roll solution written to \"{}\"\n", solved.file.string());
    else
        fmt::print(stderr, "{}\n", solved.write_failure);
    // The analysis compared each frame's base with the roll's.
    shared.automatic_base = false;
    return solved.analysis.solution;
}

// The order of the steps matters. The film base comes first, then the roll solution, which may
// supply or need that base, and the neutrals last, because they are checked against it.
batch prepare(const convert_options& options, const lumaret::configuration& settings, const std::vector<planned_frame>& jobs,
              int frames_at_a_time)
{
    // With no set named, the last in name order is taken: of sets "a" and "b" that is "b".
    // settings_for has made sure that there is at least one.
    const std::string calibration =
        options.calibration ? *options.calibration : std::prev(settings.calibration.end())->first;
    // A base given by the user goes straight into the recipe. Otherwise an empty density holds the
    // place, and the branches below settle where the real one comes from. The two false values are
    // automatic_base and single_frame.
    batch shared{lumaret::make_recipe(settings, options.film, calibration, options.base_density.value_or(
                                                                               lumaret::density_triple{})),
                 false, false, options.crop, options.neutral};
    // A folder that happens to hold one RAW file does not count as one file here, since the user
    // did not name that file. It is handled as a roll of one frame.
    const bool one_file = jobs.size() == 1 && jobs[0].named_by_user;
    if (!shared.recipe.default_colours.empty())
        fmt::print("colour correction: {} (the calibration set \"{}\" is uncalibrated)\n",
                   shared.recipe.default_colours, calibration);
    // A base measured on another photograph replaces whatever the recipe holds. A base given as
    // numbers is already there and needs nothing more, and with neither the base is found
    // automatically.
    if (options.base_from) {
        const std::string file = options.base_from->string();
        // Measured with the merged rotation, mirroring and encoding, the same settings the recipe
        // was made from, so the region and the densities agree with the conversion.
        const lumaret::region_measurement base =
            lumaret::measure_region_density(file, options.base_region, settings.rotation, settings.mirror,
                                            settings.encoding);
        fmt::print("film base measured on \"{}\": {}\n", file, density_text(base.density));
        if (const std::string warning = lumaret::base_clip_warning(file, base.clipped); !warning.empty())
            fmt::print("{}\n", warning);
        lumaret::set_film_base(shared.recipe, base.density);
    } else if (!options.base_density) {
        shared.automatic_base = true;
        shared.single_frame = one_file;
    }
    // A solution read from a file takes the place of an analysis, even if one was asked for as
    // well.
    if (options.roll_from) {
        shared.roll = lumaret::read_roll_solution(*options.roll_from);
        fmt::print("roll solution of \"{}\" read from \"{}\"\n", shared.roll->roll, options.roll_from->string());
        // The base stored in the solution is used only when the user gave none. Clearing the flag
        // then makes the run treat it as a given base, without comparing each frame's own with it.
        if (shared.automatic_base) {
            lumaret::set_film_base(shared.recipe, shared.roll->base);
            fmt::print("film base of the roll: {}\n", density_text(shared.roll->base));
            shared.automatic_base = false;
        }
    } else if (options.roll && !one_file) {
        // One file the user named is never analysed as a roll, even with the roll option on.
        // solve_roll may also clear automatic_base, so the branch below must not run after it.
        shared.roll = solve_roll(options, jobs, shared, frames_at_a_time);
    } else if (shared.automatic_base && !shared.single_frame) {
        // Here automatic_base stays set on purpose: the recipe now has the roll's base, and the
        // run will still compare each frame's own base with it.
        lumaret::set_film_base(shared.recipe, roll_base(jobs, frames_at_a_time, settings.encoding));
    }

    // Runs after the base is settled, because the check below subtracts it.
    for (const auto& [file, region] : options.neutral_from) {
        const lumaret::density_triple density =
            lumaret::measure_region_density(file.string(), region, settings.rotation, settings.mirror, settings.encoding)
                .density;
        fmt::print("neutral measured on \"{}\": {} (camera densities)\n", file.string(), density_text(density));
        const lumaret::density_triple& base = shared.recipe.base_density;
        // What is tested is the density above the base: 0.80 measured over a base of 0.30 is
        // passed as 0.50. A single frame finds its base during the run, so there is nothing to
        // subtract yet and the check is skipped.
        if (!shared.single_frame &&
            !lumaret::holds_image({density[0] - base[0], density[1] - base[1], density[2] - base[2]}))
            throw std::runtime_error(fmt::format("--neutral-from \"{}\" at {}: the region holds only film base (no "
                                                 "image); pick a grey part of the picture",
                                                 file.string(), region_text(region)));
        // One density is added for each region given, so several photographs can contribute
        // neutrals to the same recipe.
        shared.recipe.neutral_densities.push_back(density);
    }
    return shared;
}

// The names of the channels of a positive that hold one value throughout.
std::string constant_channels(const lumaret::internal::image_base<float>& positive)
{
    // The extremes start the wrong way round, at plus and minus infinity, so the first pixel sets
    // both.
    float lowest[3] = {INFINITY, INFINITY, INFINITY};
    float highest[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int y = 0; y < positive.height; ++y) {
        // A row holds red, green and blue side by side for each pixel, hence the step of three.
        // The pointer is fetched anew for every row, so nothing is assumed about how rows follow
        // each other.
        const float* pixel = positive.row(y);
        for (int x = 0; x < positive.width; ++x, pixel += 3)
            for (int c = 0; c < 3; ++c) {
                lowest[c] = std::min(lowest[c], pixel[c]);
                highest[c] = std::max(highest[c], pixel[c]);
            }
    }
    std::string names;
    const char* channel[] = {"red", "green", "blue"};
    // A channel counts as constant when its values span less than 1: from 100.0 to 100.6 it is
    // named, from 100 to 101 it is not. Without the test of the height, an image with no rows
    // would have all three named, because its extremes are still infinite. Two flat channels read
    // "red and blue".
    for (int c = 0; c < 3; ++c)
        if (positive.height > 0 && highest[c] - lowest[c] < 1.0f)
            names += (names.empty() ? "" : " and ") + std::string(channel[c]);
    return names;
}

// What neutral balance and automatic exposure chose for a frame, and what the sensor clipped.
void report_choices(const std::string& name, const lumaret::conversion_recipe& recipe,
                    const lumaret::conversion_result& result, batch_progress& progress)
{
    // The describing functions return an empty text when there is nothing to tell, so an ordinary
    // frame adds no lines.
    if (const std::string choices = lumaret::describe_color_choices(recipe, result); !choices.empty())
        progress.message(fmt::format("{}: {}", name, choices));
    if (lumaret::implausible_gains(result.neutral_gains))
        progress.message(fmt::format("{}: gains this far from 1 suggest that the neutral region is not neutral", name));
    if (const std::string warning = lumaret::frame_clip_warning(name, result.clipped); !warning.empty())
        progress.message(warning);
    if (const std::string warning = lumaret::bare_neutral_warning(name, result); !warning.empty())
        progress.message(warning);
}

// What to check when a channel came out as one value, in the terms of the model in use.
std::string flat_channel_hint(const std::string& name, const std::string& channels,
                              const lumaret::configuration& settings, const lumaret::conversion_result& result)
{
    // Exposure is a setting of the scene model, while the other model has a density window, so the
    // advice differs. The exposure shown comes from the result and not from the settings, because
    // automatic exposure picks its own value for the frame.
    if (settings.model == lumaret::color_model::scene)
        return fmt::format("{}: the {} channel came out as one constant value; check the exposure ({:+.2f} EV; "
                           "--exposure auto picks one per frame) and the film base (--base)",
                           name, channels, result.exposure);
    return fmt::format("{}: the {} channel came out as one constant value; check the film base (--base) and the "
                       "density window {} to {} (--dmin, --dmax)",
                       name, channels, settings.Dmin_offset, settings.Dmax);
}

// The run as the command line tells it: each frame's film base, choices and
// failures as they come, on the counter's line.
class printed_run : public run_listener {
public:
    explicit printed_run(batch_progress& progress) : progress(progress) {}

    // The text is returned and not printed, leaving the run to decide what becomes of it. The part
    // about the clip level is added when blown is set, since bare film that is overexposed may be
    // why none was recognised.
    std::string no_base(const planned_frame&, bool blown) override
    {
        return fmt::format("no film base found: the frame shows no bare film (the rebate around the picture, the "
                           "gap between frames){}. Measure it on a clear frame of the roll (--base-from) or give it "
                           "(--base).",
                           blown ? "; bright areas reach the sensor's clip level in every channel: if they are bare "
                                   "film, scan with less exposure"
                                 : "");
    }

    void decoded(const planned_frame&, const lumaret::camera_frame& frame) override
    {
        if (!frame.note.empty())
            progress.message(frame.note);
    }

    void own_base(const planned_frame& planned, const lumaret::camera_frame& frame,
                  const lumaret::base_estimate& estimate, bool differs) override
    {
        const std::string name = planned.input.string();
        // Not an error, since the roll's base serves instead. It returns here because without a
        // base there is no region or density worth printing.
        if (!estimate.found) {
            progress.message(fmt::format("no film base on \"{}\"; the roll's is used", name));
            return;
        }
        // The region was found on the frame as the camera stored it. Turning it by the chosen
        // rotation and mirroring and the frame's own flip gives coordinates on the picture as it
        // is shown.
        const lumaret::conversion_options& options = settings;
        const lumaret::frame_orientation orientation =
            lumaret::orientation_for(options.rotation, options.mirror, frame.flip);
        progress.message(fmt::format("film base found on \"{}\" at {}: {}", name,
                                     region_text(lumaret::shown_region(estimate.region, orientation)),
                                     density_text(estimate.density)));
        if (const std::string warning = lumaret::base_clip_warning(name, estimate.clipped); !warning.empty())
            progress.message(warning);
        // The comparison has been made by the caller. The 0.05 is only part of the sentence, so a
        // change of that limit needs a change of this text too.
        if (differs)
            progress.message(fmt::format("\"{}\": its own film base differs from the roll's by more than 0.05", name));
    }

    void converted(const planned_frame& planned, const lumaret::camera_frame&, const lumaret::conversion_recipe& recipe,
                   const lumaret::conversion_result& result) override
    {
        const std::string name = planned.input.string();
        report_choices(name, recipe, result, progress);
        // Looks at the pixels of the finished positive, so a flat channel is noticed whatever the
        // cause. The hint uses the settings in the recipe that the frame was converted with.
        if (const std::string flat = constant_channels(result.positive); !flat.empty())
            progress.message(flat_channel_hint(name, flat, recipe.settings, result));
        // Comes after the frame's messages, so they stand above the counter before it moves on.
        // The counter has room for little, so it shows the file name without its folder.
        progress.finished_one(planned.input.filename().string());
    }

    void picture(const planned_frame& planned, const picture_cut& cut) override
    {
        const std::string name = planned.input.string();
        // Sides that were placed by the roll's picture size and not seen on the frame itself. None
        // adds nothing to the message, and two add " (2 sides too thin to see placed by the roll's
        // picture size)".
        const int steadied = cut.sides.steadied;
        const std::string placed =
            steadied == 0 ? ""
                          : fmt::format(" ({} side{} too thin to see placed by the roll's picture size)", steadied,
                                        steadied == 1 ? "" : "s");
        // An unsure cut gives the reason for leaving the frame uncropped. A straightened one gives
        // the angle with its sign reversed, since the correction turns against the tilt: a
        // rectangle at 1.25 degrees is reported as -1.25. Otherwise the crop region is printed.
        if (!cut.sure)
            progress.message(uncropped_reason(planned.input, cut));
        else if (cut.straightened)
            progress.message(fmt::format("\"{}\": cropped to its picture{}, straightened by {:+.2f} degrees", name,
                                         placed, -cut.sides.rectangle.angle));
        else
            progress.message(fmt::format("\"{}\": cropped to its picture{}, {}", name, placed, region_text(cut.crop)));
    }

    // Prints the message as soon as the frame fails. print_summary lists the file again at the
    // end, by name alone.
    void failed(const planned_frame&, const std::string&, const std::string& message) override
    {
        progress.message(message);
    }

    // Must be filled in before the run starts, because own_base takes the rotation and mirroring
    // from here.
    lumaret::conversion_options settings;

private:
    // A reference, so the counter has to outlive the listener; run_convert_command declares the
    // counter first for that reason.
    batch_progress& progress;
};

// "converted 3, skipped 1, failed 1", then the files not converted by name (a
// positive of an earlier run said to be one).
void print_summary(const run_tally& tally)
{
    // Goes to standard output, whereas the counter and the messages during the run go to standard
    // error.
    fmt::print("converted {}, skipped {}, failed {}\n", tally.written, tally.skipped.size(), tally.failed.size());
    for (const fs::path& file : tally.skipped) {
        // The positives are looked up among the skipped files to explain why such a file was
        // passed over: it is output of an earlier run and not a negative.
        const bool positive = std::find(tally.positives.begin(), tally.positives.end(), file) != tally.positives.end();
        fmt::print("skipped: \"{}\"{}\n", file.string(), positive ? " (a positive Lumaret wrote)" : "");
    }
    // The reason is not repeated, since the listener has already printed a message for the
    // failure.
    for (const auto& [file, why] : tally.failed)
        fmt::print("failed: \"{}\"\n", file.string());
}

}  // namespace

int run_convert_command(const std::vector<std::string>& arguments)
{
    const convert_options options = parse_convert_options(arguments);
    if (options.help) {
        fmt::print("{}", CONVERT_USAGE);
        return 0;
    }
    // Settings and jobs are both checked before prepare, which may decode the whole roll, so a
    // mistake in the request is reported without that wait.
    const lumaret::configuration settings = settings_for(options, load_configuration(options.configuration));
    const std::vector<planned_frame> jobs = jobs_for(options);
    // The library may answer 0 when it cannot tell the number of cores, and that is taken as one.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    // There is no use for more workers than files. With 8 cores, 3 files and no -j this gives 3
    // workers, and the division below gives each 8 / 3 = 2 threads. The inner maximum keeps the
    // upper bound at 1 or more, as clamp requires, when there are no jobs.
    const int workers = std::clamp(options.jobs > 0 ? options.jobs : cores, 1, std::max(1, int(jobs.size())));
    // The roll's frames are looked at one per core whatever -j: decoding a RAW file
    // keeps about one core busy, so one frame at a time would leave the others idle.
    batch shared = prepare(options, settings, jobs, cores);

    // Files in parallel share the cores: each conversion gets what is left.
    const int threads_per_file = std::max(1, cores / workers);
    // The setup points into shared: the roll solution, the decoded frames and the crop function
    // all refer to it, so shared must live until run_roll returns. The base is the frame's own for
    // a single file, compared with the roll's while automatic_base is still set, and taken as
    // given in the remaining cases. The fields are filled by position, so their order here must
    // follow the declaration.
    const run_setup setup{shared.recipe,
                          shared.roll ? &*shared.roll : nullptr,
                          shared.single_frame ? frame_base::own
                                              : shared.automatic_base ? frame_base::compared : frame_base::given,
                          [&](const fs::path&) { return shared.crop; },
                          shared.neutral_regions,
                          options.automatic_crop,
                          {},
                          shared.decoded.get(),
                          workers,
                          threads_per_file};
    batch_progress progress(int(jobs.size()));
    printed_run listener(progress);
    // Copies just the conversion options out of the full configuration, which is all the listener
    // needs.
    listener.settings = settings;
    const run_tally tally = run_roll(jobs, setup, listener);
    // Wipes the counter's line before the summary, which would otherwise start behind the bar on
    // the same terminal.
    progress.close();
    print_summary(tally);
    // Skipped files do not count against the run; a single failed one gives status 1.
    return tally.failed.empty() ? 0 : 1;
}

}  // namespace app::cli
