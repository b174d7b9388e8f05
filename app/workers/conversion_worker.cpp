/*
 * Converts scanned negatives to positives on a thread of its own, driven by commands taken from
 * the shared state. A START or REPEAT copies the window's choices into a job, builds a recipe from
 * it and runs one file or a whole folder; a folder is first analysed as a roll, so that its frames
 * share one solution. Both ways plan the outputs before decoding and give the run a listener that
 * turns its events into log lines, warnings, thumbnails and progress. Results reach the window
 * through the application state under its mutex; the progress bar has a separate one.
 */
#include "app/workers/conversion_worker.hpp"

#include <filesystem>

#include <fmt/ranges.h>

#include <spdlog/spdlog.h>

#include "app/workers/live_preview.hpp"
#include "app/roll/roll_plan.hpp"
#include "app/roll/roll_report.hpp"
#include "app/roll/roll_run.hpp"
#include "app/roll/roll_solving.hpp"
#include "app/workers/thumbnails.hpp"
#include "app/workers/worker_start.hpp"
#include "common/paths.hpp"
#include "core/conversion/neutral_balance.hpp"
#include "core/film_base/base_search.hpp"
#include "core/film_base/region_density.hpp"
#include "core/film_base/sensor_clipping.hpp"
#include "core/film_base/straightened_picture.hpp"
#include "core/image/orientation.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

// The 3 is the share of decoding and has to agree with the value published_run::decoded() sets, or
// the bar would jump when the conversion takes over.
constexpr float STEPS_PER_FILE = 3.0f + float(lumaret::CONVERSION_STEPS);  // decoding, then converting

// What the user must mend before the run can be done, in the log as on the screen.
void set_critical_error(application_state& state, const std::string& message)
{
    spdlog::error("{}", message);
    const std::lock_guard lock(state.state_mutex);
    state.critical_error = message;
}

void set_progress(application_state& state, float complete, float total)
{
    // The bar has its own mutex. clear_output() takes this one while holding state_mutex, so code
    // holding progress_mutex must not go on to take state_mutex.
    const std::lock_guard lock(state.progress.progress_mutex);
    state.progress.complete = complete;
    state.progress.total = total;
}

// The camera densities of the regions picked as neutral, measured on their RAW files
// as the conversion decodes them.
std::vector<lumaret::density_triple> measure_neutral_picks(const conversion_job& job,
                                                           const lumaret::configuration& configuration)
{
    // Densities come out in the order of the picks. The files are measured again on each run; only
    // the live preview keeps measured values between renderings.
    std::vector<lumaret::density_triple> densities;
    for (const neutral_pick& pick : job.neutral_picks)
        densities.push_back(
            lumaret::measure_region_density(pick.path, pick.region, configuration.rotation, configuration.mirror,
                                            configuration.encoding)
                .density);
    return densities;
}

std::string density_text(const lumaret::density_triple& density)
{
    return fmt::format("{:.3f} {:.3f} {:.3f}", density[0], density[1], density[2]);
}

// The film base in use, shown in the window's fields, and where it was found.
void publish_base(application_state& state, const lumaret::density_triple& density, const std::string& note)
{
    spdlog::info("Film base {}: {}", note, density_text(density));
    const std::lock_guard lock(state.state_mutex);
    std::copy(density.begin(), density.end(), state.conversion.base_density);
    state.conversion.base_note = note;
}

void publish_region(application_state& state, const std::string& path, const lumaret::base_estimate& estimate,
                    const lumaret::configuration& configuration, int flip)
{
    // The estimate's region lies on the frame as decoded. It is turned by the configured rotation
    // and mirror together with the file's own flip, so that it lands where the window draws the
    // frame.
    const lumaret::crop_region shown = lumaret::shown_region(
        estimate.region, lumaret::orientation_for(configuration.rotation, configuration.mirror, flip));
    spdlog::info("Film base found on \"{}\" over {}: {}", path, shown, density_text(estimate.density));
    const std::lock_guard lock(state.state_mutex);
    state.conversion.base_regions[path] = shown;
}

void add_warning(application_state& state, const std::string& warning)
{
    // An empty text means there is nothing to report, so callers can pass on a note or the result
    // of a check without testing it first.
    if (warning.empty())
        return;
    spdlog::warn("{}", warning);
    const std::lock_guard lock(state.state_mutex);
    std::string& warnings = state.conversion.warnings;
    // Warnings gather in one string, one per line: "a" followed by "b" gives "a", a line break,
    // then "b", with no break before the first.
    warnings += (warnings.empty() ? "" : "\n") + warning;
}

void publish_choices(application_state& state, const lumaret::conversion_recipe& recipe, const std::string& path,
                     const std::string& output_path, const lumaret::conversion_result& result)
{
    // Publishes what the conversion decided for one frame. add_warning() locks state_mutex itself,
    // so the warnings are added between the two locked sections and not inside one.
    const std::string choices = internal::color_choices_text(recipe, result);
    {
        const std::lock_guard lock(state.state_mutex);
        state.conversion.exposure_used = result.exposure;
    }
    if (!choices.empty())
        spdlog::info("\"{}\": {}", path, choices);
    add_warning(state, lumaret::frame_clip_warning(path, result.clipped));
    add_warning(state, lumaret::bare_neutral_warning(path, result));
    const std::lock_guard lock(state.state_mutex);
    state.conversion.color_choices = choices;
    // Choices and output path are appended under the same lock, so the window never sees one list
    // longer than the other: entry i of both belongs to the same frame.
    state.conversion.frame_choices.push_back(fmt::format("{}: {}", fs::path(path).filename().string(), choices));
    state.conversion.frame_outputs.push_back(output_path);
}

void update_configuration(lumaret::configuration& configuration, application_state& state,
                          thread_identifier identifier)
{
    // The layers are copied under the lock and the files read after its release, so a slow disk
    // does not hold up the window.
    std::vector<lumaret::configuration_layer> layers;
    {
        const std::lock_guard lock(state.state_mutex);
        spdlog::info("Thread {} received UPDATE; state.configuration_file=\"{}\"", identifier,
                     state.configuration_file);
        layers = state.configuration_layers;
    }
    try {
        // The assignment happens only once the reading has succeeded; an exception leaves the
        // configuration as it was.
        configuration = lumaret::read_configuration(layers);
    } catch (const std::exception& error) {
        // The previous configuration stays in force; the user learns why.
        spdlog::critical("Error in thread {}: {}", identifier, error.what());
        set_critical_error(state, error.what());
    }
}

std::string no_base_message(const std::string& where, bool blown)
{
    // `where` completes the sentence "was found on ...", so it is a quoted file name or a phrase
    // such as the frames of a folder. `blown` adds the advice on exposure, for a frame whose
    // missing base may be bare film that clipped.
    return fmt::format("No film base was found on {}: it shows no bare film (the rebate around the picture, the gap "
                       "between frames){}. Measure it with Measure Film Base on the Preview and Crop screen, or "
                       "untick Auto and type it.",
                       where,
                       blown ? "; bright areas reach the sensor's clip level in every channel: if they are bare "
                               "film, scan with less exposure"
                             : "");
}

// The run as the window shows it: the film base found, the positives' previews and
// choices, the warnings, the progress bar; a single file's failure is the run's error.
class published_run : public run_listener {
public:
    // A null `live` marks a folder's run, and several events below behave differently for it.
    // State and settings are held by reference, so the recipe whose settings are passed has to
    // outlive the listener.
    published_run(application_state& state, thread_identifier identifier, const lumaret::configuration& settings,
                  live_source* live)
        : state(state), identifier(identifier), settings(settings), live(live)
    {
    }

    bool stopped() override
    {
        // A single file's run answers false whatever is queued and goes on to its end; only a
        // folder's run is broken off by STOP or CANCEL.
        if (live != nullptr ||
            !(state.commands.exists(identifier, command::STOP) || state.commands.exists(identifier, command::CANCEL)))
            return false;
        spdlog::info("Thread {} processing stopped or cancelled.", identifier);
        return true;
    }

    void starting(const planned_frame& frame, int number, int count) override
    {
        // The bar starts again for each frame; how far a folder has come is told by the progress
        // text instead.
        set_progress(state, 0.0f, STEPS_PER_FILE);
        spdlog::info("Decoding \"{}\"", frame.input.string());
        // A single file keeps the text convert_raw() has already set, its bare file name, since
        // "frame 1 of 1" would add nothing.
        if (live != nullptr || number == 0)
            return;
        const std::lock_guard lock(state.state_mutex);
        state.conversion.progress_text =
            fmt::format("frame {} of {}: {}", number, count, frame.input.filename().string());
    }

    void decoded(const planned_frame&, const lumaret::camera_frame& frame) override
    {
        // Decoding accounts for 3 steps, which leaves CONVERSION_STEPS of the bar for the
        // conversion.
        set_progress(state, 3.0f, STEPS_PER_FILE);
        add_warning(state, frame.note);
    }

    std::string no_base(const planned_frame& frame, bool blown) override
    {
        return no_base_message(fmt::format("\"{}\"", frame.input.string()), blown);
    }

    void own_base(const planned_frame& frame, const lumaret::camera_frame& decoded,
                  const lumaret::base_estimate& estimate, bool differs) override
    {
        // Without an estimate there is neither a region to draw nor a density to compare.
        if (!estimate.found)
            return;
        const std::string path = frame.input.string();
        publish_region(state, path, estimate, settings, decoded.flip);
        // Only a single file's own base becomes the base shown in the window. In a folder that
        // place belongs to the roll's base, or to the one the user typed.
        if (live != nullptr)
            publish_base(state, estimate.density, fmt::format("found on \"{}\"", path));
        add_warning(state, lumaret::base_clip_warning(path, estimate.clipped));
        // The comparison is made by the caller and arrives as `differs`; the 0.05 here is only
        // wording and has to follow the limit used there.
        if (differs)
            add_warning(state, fmt::format("\"{}\": its own film base differs from the roll's by more than 0.05", path));
    }

    // A frame not cropped to its picture is named; the live preview keeps what was converted.
    void picture(const planned_frame& frame, const picture_cut& cut) override
    {
        // Remembered for converted(), which decides by it what the live preview keeps; this event
        // therefore has to come before that one.
        cut_to_picture = cut.sure;
        add_warning(state, uncropped_reason(frame.input, cut));
    }

    void excluded(const planned_frame& frame) override
    {
        spdlog::info("Skipping \"{}\"", frame.input.string());
        // A skipped frame fills its bar at once, as no decoding or conversion will move it.
        set_progress(state, STEPS_PER_FILE, STEPS_PER_FILE);
    }

    void converted(const planned_frame& frame, const lumaret::camera_frame& decoded,
                   const lumaret::conversion_recipe& recipe, const lumaret::conversion_result& result) override
    {
        // Publishes a finished positive. The texts go out before the thumbnail, so once the window
        // can see the picture its choices and output path are already there.
        spdlog::info("\"{}\" -> \"{}\"", frame.input.string(), frame.output.string());
        lumaret::internal::image_base<unsigned char> thumbnail =
            internal::make_thumbnail(result.positive, recipe.settings.preview_height);
        publish_choices(state, recipe, frame.input.string(), frame.output.string(), result);
        // When the picture was found for certain, only that cut-out is kept and marked as such, so
        // a later rendering does not apply the window's crop to it again. Otherwise the whole
        // frame is kept and the crop is applied at each rendering. Either call copies the
        // thumbnail, so it must come before the original is moved into the list below.
        if (live != nullptr && cut_to_picture)
            keep_for_live_preview(*live, lumaret::cut_out(decoded, result.region), true, recipe, thumbnail, state);
        else if (live != nullptr)
            keep_for_live_preview(*live, decoded, false, recipe, thumbnail, state);
        state.conversion.output_thumbnails.move_back(thumbnail);
    }

    // A folder's failures are warnings; a single file's is the run's error.
    void failed(const planned_frame&, const std::string&, const std::string& message) override
    {
        // For a single file nothing is published here: convert_raw() reads the same message from
        // the tally and returns it as its error.
        if (live == nullptr)
            add_warning(state, message);
    }

private:
    application_state& state;
    thread_identifier identifier;
    const lumaret::configuration& settings;
    live_source* live;  // a single file's: kept for live previews
    bool cut_to_picture = false;  // the single file's picture was cropped to as found
};

// What automatic crop insets each picture by, when the window asks for it.
std::optional<float> crop_margin(const conversion_job& job)
{
    // No margin at all, as opposed to a margin of zero, is what tells the run to leave automatic
    // crop off.
    return job.automatic_crop ? std::optional<float>(lumaret::DEFAULT_CROP_MARGIN) : std::nullopt;
}

// Each frame's picture as outlined by hand on the crop screen, if it was.
std::function<std::optional<lumaret::turned_rectangle>(const fs::path&)> outline_of(const conversion_job& job)
{
    // The function keeps a reference to the job, so it may only be used while the job lives.
    // Outlines are looked up by the file's full path, spelled as the window stored it.
    return [&job](const fs::path& file) -> std::optional<lumaret::turned_rectangle> {
        const auto outline = job.picture_outlines.find(file.string());
        if (outline == job.picture_outlines.end())
            return std::nullopt;
        return outline->second;
    };
}

// Carries out START and REPEAT alike. Problems the run foresees come back as false with a text for
// the user; exceptions end in the handlers below, so the thread survives them and waits for its
// next command.
void start(live_source& live, lumaret::configuration& configuration, application_state& state,
           thread_identifier identifier)
{
    {
        const std::lock_guard lock(state.state_mutex);
        spdlog::info("Thread {} received START.", identifier);
    }
    conversion_job job;
    std::string error;
    try {
        // Has to come before make_recipe(), which reads the options this call copies into the
        // configuration.
        internal::populate(state, configuration, job);
        // Without a typed base the recipe starts from an empty density. That is only a
        // placeholder: the run then uses the base found on the file itself, or the one from the
        // roll's solution.
        lumaret::conversion_recipe recipe = lumaret::make_recipe(
            configuration, job.film, job.calibration, job.base.value_or(lumaret::density_triple{}));
        recipe.neutral_densities = measure_neutral_picks(job, configuration);
        // A folder returns from here without reaching the completion flag below, because
        // convert_folder() sets it itself and leaves it false after a stopped run.
        if (job.directory) {
            if (!convert_folder(state, job, recipe, identifier, error))
                set_critical_error(state, error);
            return;
        }
        if (!convert_raw(live, state, job, recipe, identifier, error))
            set_critical_error(state, error);
        // Complete only once the thumbnail is there: the window reads both together.
        const std::lock_guard lock(state.state_mutex);
        state.conversion.output_complete = true;
    } catch (const lumaret::unreadable_transform& unreadable) {
        // Handled apart from other exceptions because it knows which file could not be read, and
        // the user can put that right.
        spdlog::critical("Error in thread {}: {}", identifier, unreadable.what());
        set_critical_error(state, fmt::format("Unable to read transform file \"{}\"", unreadable.file));
    } catch (const std::exception& failure) {
        report_fatal_error(state, identifier, failure);
    }
}

// "wrote 11 positives to "OUT", skipped 1 (notes.txt), 1 failed (frame7.nef: RAW file ... is damaged)".
void publish_summary(application_state& state, const run_tally& tally, const std::string& output)
{
    // A run broken off after one frame reads: stopped: wrote 1 positive to "OUT". The skipped and
    // failed parts appear only when they have entries.
    std::string summary = fmt::format("{}wrote {} positive{} to \"{}\"", tally.stopped ? "stopped: " : "",
                                      tally.written, tally.written == 1 ? "" : "s", output);
    if (!tally.skipped.empty()) {
        std::vector<std::string> names;
        for (const fs::path& file : tally.skipped)
            names.push_back(file.filename().string());
        summary += fmt::format(", skipped {} ({})", tally.skipped.size(), fmt::join(names, ", "));
    }
    if (!tally.failed.empty()) {
        std::vector<std::string> reasons;
        for (const auto& [file, why] : tally.failed)
            reasons.push_back(file.filename().string() + ": " + why);
        summary += fmt::format(", {} failed ({})", tally.failed.size(), fmt::join(reasons, "; "));
    }
    spdlog::info("{}", summary);
    const std::lock_guard lock(state.state_mutex);
    state.conversion.summary = summary;
}

// The crop the window drew on the preview of a roll's file; the whole frame when it
// drew none (a file without a preview, or one added since).
lumaret::crop_region crop_for(application_state& state, const std::string& path)
{
    const std::lock_guard lock(state.state_mutex);
    const conversion_state& conversion = state.conversion;
    // The two lists are matched by index, and the loop ends with the shorter one: with five files
    // and three crops, the last two files get the empty region. The comparison is on the exact
    // path string.
    for (std::size_t i = 0; i < conversion.input_files.size() && i < conversion.crop_regions.size(); ++i)
        if (conversion.input_files[i] == path)
            return conversion.crop_regions[i];
    return {};
}

// What the roll's analysis decided, for the log and the window.
void publish_roll(application_state& state, const solved_roll& solved)
{
    std::vector<std::string> lines = describe_roll(solved.analysis, false);
    // A solution that could not be written does not end the run; its reason simply takes the place
    // of the line naming the file.
    lines.push_back(solved.write_failure.empty()
                        ? fmt::format("roll solution written to \"{}\"", solved.file.string())
                        : solved.write_failure);
    for (const std::string& line : lines)
        spdlog::info("{}", line);
    const std::lock_guard lock(state.state_mutex);
    state.conversion.roll_report = fmt::format("{}", fmt::join(lines, "\n"));
    state.conversion.roll_solved = solved.analysis.solution;
}

// The command line's plan of the job's run; false with why in `error` when it would lose a file.
bool plan(const conversion_job& job, std::vector<planned_frame>& planned, std::string& error)
{
    try {
        // The same planner serves both cases, with the file or the folder as its only input. Just
        // its own refusal is turned into a message; other exceptions pass on to start().
        planned = plan_roll({job.input_path}, fs::path(job.output_path));
        return true;
    } catch (const roll_plan_error& refused) {
        error = refused.what();
        return false;
    }
}

}  // namespace

namespace internal {

std::string color_choices_text(const lumaret::conversion_recipe& recipe, const lumaret::conversion_result& result)
{
    std::string choices = lumaret::describe_color_choices(recipe, result);
    if (lumaret::implausible_gains(result.neutral_gains))
        choices += " (a grey seldom needs gains beyond 0.5 to 2: is the neutral region neutral, and the film base "
                   "right?)";
    // With nothing described so far the text is "colours: X"; after "A" it becomes "A; colours:
    // X".
    if (!recipe.default_colours.empty())
        choices += (choices.empty() ? "colours: " : "; colours: ") + recipe.default_colours;
    return choices;
}

void populate(application_state& state, lumaret::configuration& configuration, conversion_job& job)
{
    // One lock covers the whole copy, so the job cannot mix choices from before and after a change
    // in the window.
    const std::lock_guard lock(state.state_mutex);
    const conversion_state& conversion = state.conversion;
    // Assigning through the base class replaces only the conversion options; the rest of the
    // configuration, such as the film and calibration files read by UPDATE, stays as it is.
    static_cast<lumaret::conversion_options&>(configuration) = conversion.options;
    job.input_path = conversion.input_path;
    job.output_path = conversion.output_path;
    job.directory = conversion.source == input_source::DIRECTORY;
    // at() throws for an index outside the list, which the callers catch and report, instead of
    // converting with the wrong film. The calibration below is guarded in the same way.
    job.film = state.films.at(std::size_t(state.film));
    job.calibration = state.available_calibrations.at(std::size_t(state.calibration_index));
    job.base = conversion.user_base();
    job.neutral_picks = conversion.neutral_picks;
    job.roll_choices = conversion.roll_choices;
    job.automatic_crop = conversion.automatic_crop;
    job.picture_outlines = conversion.picture_outlines;
}

void clear_output(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    // Textures are handed to retire_textures() and not simply cleared like the thumbnails. It is
    // called with state_mutex held, here and for the written images below.
    retire_textures(state, state.conversion.output_textures);
    state.conversion.output_thumbnails.clear();
    state.conversion.frame_choices.clear();
    state.conversion.frame_outputs.clear();
    retire_textures(state, state.conversion.written_textures);
    state.conversion.written_images.clear();
    state.conversion.written_request.clear();
    state.conversion.written_loaded.clear();
    state.conversion.written_failure.clear();
    state.conversion.output_complete = false;
    state.conversion.warnings.clear();
    state.conversion.summary.clear();
    state.conversion.roll_report.clear();
    state.conversion.progress_text.clear();
    state.previous_progress = 0.0f;
    // Taken inside state_mutex, which fixes the order of the two locks. A total of 1 with 0
    // complete shows an empty bar and keeps the ratio defined before the first frame starts.
    const std::lock_guard progress_lock(state.progress.progress_mutex);
    state.progress.complete = 0.0f;
    state.progress.total = 1.0f;
}

}  // namespace internal

bool convert_raw(live_source& live, application_state& state, const conversion_job& job,
                 lumaret::conversion_recipe& recipe, thread_identifier identifier, std::string& error)
{
    internal::clear_output(state);
    lumaret::crop_region crop;
    {
        const std::lock_guard lock(state.state_mutex);
        state.conversion.progress_text = fs::path(job.input_path).filename().string();
        // A single file is the only input, so its crop is the first one; if none was drawn, the
        // region stays empty.
        if (!state.conversion.crop_regions.empty())
            crop = state.conversion.crop_regions[0];
    }
    // Where the positive goes, as the command line decides it: never over the input.
    std::vector<planned_frame> planned;
    if (!plan(job, planned, error))
        return false;
    // Between runs only the live preview's reduced copy is kept: Process in Repeat
    // decodes the file again (a full-size frame would hold 144 MB for 24 MP).
    published_run listener(state, identifier, recipe.settings, &live);
    // There is no roll here, hence the null solution: the base is the typed one or the file's own.
    // The crop function ignores its path since only one file is converted, and it refers to a
    // local, which is fine because the run ends before this function does.
    const run_tally tally = run_roll(planned,
                                     {recipe, nullptr, job.base ? frame_base::given : frame_base::own,
                                      [&](const fs::path&) { return crop; }, {}, crop_margin(job),
                                      outline_of(job), nullptr, 1, 0, &state.progress},
                                     listener);
    // Success means that nothing failed. The first failure is the one reported, as the listener
    // publishes none for a single file.
    if (tally.failed.empty())
        return true;
    error = tally.failed.front().second;
    return false;
}

bool convert_folder(application_state& state, const conversion_job& job, lumaret::conversion_recipe& recipe,
                    const thread_identifier& identifier, std::string& error)
{
    internal::clear_output(state);
    // The command line's plan of the roll: nothing written over another frame's positive.
    std::vector<planned_frame> frames;
    if (!plan(job, frames, error))
        return false;
    // The roll solved once: its base (unless typed), neutral and print exposure, on the
    // frames neither excluded nor left out, with what the user decided for a frame.
    const auto choice = [&](const planned_frame& frame) {
        // A user's choices for a frame are stored under the bare file name, unlike crops and
        // outlines, which go by the full path. A frame without an entry gets the default choice.
        const auto found = job.roll_choices.find(frame.input.filename().string());
        return found == job.roll_choices.end() ? roll_frame_choice{} : found->second;
    };
    // Only the analysis is narrowed. The run further down still receives the full plan, so a frame
    // that was merely left out is converted with a solution it had no part in shaping.
    std::vector<planned_frame> analysed;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(analysed), [&](const planned_frame& frame) {
        return !crop_for(state, frame.input.string()).excluded && !choice(frame).left_out;
    });
    // Given first to the analysis and then to the run, so it has to outlive both.
    decoded_frames decoded;
    // The base is sought only when none was typed, and the analysis is told whether neutral picks
    // exist. The callback lays the user's own decisions for single frames over the solution.
    const solved_roll solved =
        solve_planned_roll(analysed, recipe, !job.base, !job.neutral_picks.empty(), 2, {},
                           [&](lumaret::roll_solution& roll) { apply_choices(roll, job.roll_choices); }, &decoded);
    const lumaret::roll_analysis& analysis = solved.analysis;
    if (!job.base) {
        // Ends the run before a positive is written, because the frames would have no common base
        // to be converted with.
        if (!analysis.base.found) {
            error = no_base_message(fmt::format("the frames of \"{}\"", job.input_path), false);
            return false;
        }
        // Counts the frames that contributed a base, for the note: nine give "the median of 9
        // frames", one gives "the median of 1 frame".
        const auto found = std::count_if(analysis.base.frames.begin(), analysis.base.frames.end(),
                                         [](const lumaret::frame_base& frame) { return frame.estimate.found; });
        publish_base(state, analysis.solution.base,
                     fmt::format("of the roll, the median of {} frame{}", found, found == 1 ? "" : "s"));
    }
    publish_roll(state, solved);

    published_run listener(state, identifier, recipe.settings, nullptr);
    // `compared` makes each frame's own base a check against the roll's, which is where the
    // warning in own_base() comes from. The solution is passed by address and must stay alive for
    // the run.
    const run_tally tally = run_roll(frames,
                                     {recipe, &analysis.solution, job.base ? frame_base::given : frame_base::compared,
                                      [&](const fs::path& path) { return crop_for(state, path.string()); }, {},
                                      crop_margin(job), outline_of(job), &decoded, 1, 0, &state.progress},
                                     listener);
    publish_summary(state, tally, job.output_path);
    const std::lock_guard lock(state.state_mutex);
    // Set after the summary is in place, so the window finds both together. Failed frames do not
    // prevent completion, but a stopped run does.
    state.conversion.output_complete = !tally.stopped;
    return true;
}

// The thread's loop. Commands are handled one at a time, so the configuration and the two kept
// frames need no lock as long as only this thread uses them.
void run_convert(lumaret::configuration& configuration, application_state& state, thread_identifier identifier)
{
    start_worker_thread(identifier);
    live_source live;
    // Kept apart from `live`, so that browsing frames on the crop screen does not throw away the
    // frame the live preview renders from.
    live_source crop_frame;
    command received{};
    while (true) {
        // No command came within the wait; ask again.
        if (!state.commands.receive(identifier, received, 250.0f))
            continue;
        switch (received) {
        // Nothing is running when a CANCEL is received here, so it is only logged. During a
        // folder's run it is noticed by published_run::stopped().
        case command::CANCEL:
            spdlog::info("Thread {} received CANCEL", identifier);
            break;
        case command::STOP:
            spdlog::info("Thread {} received STOP", identifier);
            spdlog::info("Thread {} terminates", identifier);
            return;
        case command::START:
        // Takes the same path as START, so the file is decoded afresh.
        case command::REPEAT:
            start(live, configuration, state, identifier);
            break;
        case command::RENDER:
            render_live_preview(live, configuration, state);
            break;
        case command::RENDER_FRAME:
            render_frame_preview(crop_frame, configuration, state);
            break;
        case command::FIND_PICTURE:
            find_frame_picture(crop_frame, configuration, state);
            break;
        case command::UPDATE:
            update_configuration(configuration, state, identifier);
            break;
        // These commands call for no work on this thread and are dropped.
        case command::MEASURE:
        case command::LOAD_WRITTEN:
            break;
        }
    }
}

}  // namespace app
