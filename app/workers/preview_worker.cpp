/*
 * Runs a worker loop that takes one command at a time and answers through the shared application
 * state. START empties the previous input's lists, then adds a thumbnail, path and flip for each
 * preview extracted, and marks the input complete at the end. MEASURE turns the pending base
 * request into film densities, and LOAD_WRITTEN reads a positive back for display. Slow work such
 * as decoding runs outside state_mutex: requests are copied out under the lock and results stored
 * under a second one.
 */
#include "app/workers/preview_worker.hpp"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "app/roll/roll_plan.hpp"
#include "app/workers/worker_start.hpp"
#include "core/film_base/region_density.hpp"
#include "core/film_base/sensor_clipping.hpp"
#include "core/conversion/tiff_reader.hpp"
#include "core/image/orientation.hpp"
#include "core/raw/preview.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

// Forgets the previous input and returns the path of the new one.
std::string start_run(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    retire_textures(state, state.conversion.input_textures);
    state.conversion.input_thumbnails.clear();
    state.conversion.input_complete = false;
    state.conversion.input_files.clear();
    state.conversion.input_flips.clear();
    // Returned by value, so the caller works on a copy made under the lock even if the window
    // changes the path later.
    return state.conversion.input_path;
}

// Previews, and so the regions drawn on them, show the frame as the roll is turned and mirrored.
void append(application_state& state, lumaret::thumbnail& picture, const lumaret::crop_region& region,
            const std::string& path)
{
    lumaret::frame_orientation orientation;
    {
        // Held just long enough to read the options, so turning the pixels below does not block
        // other users of the state.
        const std::lock_guard lock(state.state_mutex);
        const lumaret::conversion_options& options = state.conversion.options;
        orientation = lumaret::orientation_for(options.rotation, options.mirror, picture.flip);
    }
    lumaret::crop_region shown = region;
    // Pictures without three channels are added unturned, with their region as extracted. The
    // default orientation needs no work, so the copy is skipped. Pixels and region must be turned
    // together, or the region would lie over the wrong part of the picture.
    if (picture.colors == 3 && !(orientation == lumaret::frame_orientation{})) {
        picture.data = lumaret::shown_packed(picture.data.data, picture.width, picture.height, orientation);
        shown = lumaret::shown_region(region, orientation);
    }
    // Read before the picture is handed to move_back, so nothing depends on what that leaves in
    // it.
    const int flip = picture.flip;
    state.conversion.input_thumbnails.move_back(picture);
    const std::lock_guard lock(state.state_mutex);
    // Previews made again for a new turn keep the regions already drawn (and moved).
    if (!state.conversion.keep_regions)
        state.conversion.crop_regions.push_back(shown);
    // Path and flip are pushed together, once per picture, so an index in one list fits the other.
    // Files that gave no preview take no index.
    state.conversion.input_files.push_back(path);
    state.conversion.input_flips.push_back(flip);
}

void finish_run(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    state.conversion.input_complete = true;
    // keep_regions holds for one completed run; the next START adds regions again unless it is set
    // anew.
    state.conversion.keep_regions = false;
}

}  // namespace

void preview_folder(application_state& state, const thread_identifier& identifier)
{
    const std::string folder = start_run(state);
    for (const fs::path& entry : roll_entries(folder)) {
        // Checked between entries, so a preview being extracted is finished first. Returning here
        // skips finish_run: input_complete stays false, keep_regions stays as it was, and the
        // pictures added so far remain.
        if (state.commands.exists(identifier, command::STOP) || state.commands.exists(identifier, command::CANCEL))
            return;
        lumaret::thumbnail picture;
        lumaret::crop_region region;
        const std::string path = entry.string();
        if (lumaret::preview(path, picture, region)) {
            spdlog::info("\"{}\" thumbnail added: {}", path, picture);
            append(state, picture, region, path);
        } else {
            // A file without a usable preview is logged and passed over; it does not end the run.
            spdlog::info("Unable to extract thumbnail from \"{}\".", path);
        }
    }
    finish_run(state);
}

void preview_file(application_state& state)
{
    const std::string path = start_run(state);
    lumaret::thumbnail picture;
    lumaret::crop_region region;
    if (lumaret::preview(path, picture, region)) {
        spdlog::info("Thumbnail added: {}", picture);
        append(state, picture, region, path);
    } else {
        spdlog::info("Unable to extract thumbnail.");
    }
    // Reached without a preview too, so the input then counts as complete with empty lists.
    finish_run(state);
}

void measure_base(application_state& state)
{
    base_measurement request;
    int rotation = 0;
    bool mirror = false;
    lumaret::input_encoding encoding = lumaret::input_encoding::automatic;
    {
        const std::lock_guard lock(state.state_mutex);
        request = state.conversion.base_request;
        rotation = state.conversion.options.rotation;
        mirror = state.conversion.options.mirror;
        encoding = state.conversion.options.encoding;
    }
    // The RAW file as the conversion decodes it; the preview only shows where.
    const lumaret::region_measurement measured =
        lumaret::measure_region_density(request.path, request.region, rotation, mirror, encoding);
    const lumaret::density_triple& density = measured.density;
    spdlog::info("Film base measured over {} of \"{}\": {:.3f} {:.3f} {:.3f}", request.region, request.path,
                 density[0], density[1], density[2]);
    const std::string warning = lumaret::base_clip_warning(request.path, measured.clipped);
    if (!warning.empty())
        spdlog::warn("{}", warning);
    const std::lock_guard lock(state.state_mutex);
    conversion_state& conversion = state.conversion;
    std::copy(density.begin(), density.end(), conversion.base_density);
    conversion.automatic_base = false;
    // Keyed by path: measuring the same file again replaces its region, while other files keep
    // theirs.
    conversion.base_regions[request.path] = request.region;
    // The note is one line, or two when there is a clipping warning.
    conversion.base_note = fmt::format("measured on \"{}\"", request.path) + (warning.empty() ? "" : "\n" + warning);
    conversion.base_request.pending = false;
}

// Reads the written positive the window wants to show at 100 %.
void load_written(application_state& state)
{
    std::string path;
    {
        const std::lock_guard lock(state.state_mutex);
        path = state.conversion.written_request;
    }
    if (path.empty())
        return;
    try {
        lumaret::internal::image_base<unsigned char> image = lumaret::read_positive_for_display(path);
        const std::lock_guard lock(state.state_mutex);
        // The request may have changed while the file was being read. An image for the old path is
        // dropped, so written_loaded names a path that was still wanted when it was stored.
        if (state.conversion.written_request != path)
            return;  // asked for another meanwhile
        state.conversion.written_images.move_back(image);
        state.conversion.written_loaded = path;
    } catch (const std::exception& failure) {
        spdlog::warn("{}", failure.what());
        // Leaving the try block has already released any lock taken there, so locking again cannot
        // deadlock.
        const std::lock_guard lock(state.state_mutex);
        state.conversion.written_failure = failure.what();
    }
}

void run_preview(application_state& state, thread_identifier identifier)
{
    start_worker_thread(identifier);
    command received{};
    while (true) {
        if (!state.commands.receive(identifier, received, 250.0f))
            continue;
        if (received == command::STOP)
            break;
        if (received == command::CANCEL) {
            spdlog::info("Thread {} received CANCEL", identifier);
            // A CANCEL that arrives here finds no run to interrupt; preview_folder looks for it
            // itself while working.
            continue;
        }
        if (received == command::MEASURE) {
            spdlog::info("Thread {} received MEASURE", identifier);
            try {
                measure_base(state);
            } catch (const std::exception& error) {
                report_fatal_error(state, identifier, error);
                const std::lock_guard lock(state.state_mutex);
                // measure_base clears this flag only on success. Without this line a failed
                // measurement would stay pending.
                state.conversion.base_request.pending = false;
            }
            continue;
        }
        if (received == command::LOAD_WRITTEN) {
            load_written(state);
            continue;
        }
        if (received != command::START)
            continue;
        spdlog::info("Thread {} received START", identifier);
        try {
            input_source source;
            {
                const std::lock_guard lock(state.state_mutex);
                source = state.conversion.source;
            }
            if (source == input_source::DIRECTORY)
                preview_folder(state, identifier);
            else
                preview_file(state);
        } catch (const std::exception& error) {
            // A failed run is reported and the loop goes on to the next command. finish_run was
            // not reached, so input_complete is still false.
            report_fatal_error(state, identifier, error);
        }
    }
    spdlog::info("Thread {} received STOP", identifier);
    spdlog::info("Thread {} terminates", identifier);
}

}  // namespace app
