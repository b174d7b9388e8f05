/*
 * Changes and reports the state that the window and the workers share. Textures are not destroyed
 * where they are dropped: retire_textures moves them to a common list, and delete_retired_textures
 * empties it on the thread that may delete them. reset_state clears the results, and on request
 * the input and the crop, while report_fatal_error stores an error for the window to show and logs
 * the whole state through the formatter at the end. Where both mutexes are needed, state_mutex is
 * taken before progress_mutex.
 */
#include "app/state/application_state.hpp"

#include <iterator>

#include <spdlog/spdlog.h>

namespace app {

std::optional<lumaret::density_triple> conversion_state::user_base() const
{
    // An empty result means that the user gave no base; the densities may still hold old numbers,
    // which must not be used then.
    if (automatic_base)
        return std::nullopt;
    return lumaret::density_triple{base_density[0], base_density[1], base_density[2]};
}

// Makes no OpenGL call, so a worker may use it. It takes no lock either: the caller holds
// state_mutex, which guards the common list.
void retire_textures(application_state& state, std::vector<preview_texture>& textures)
{
    std::move(textures.begin(), textures.end(), std::back_inserter(state.retired_textures));
    // The move leaves emptied elements behind, so the vector still has to be cleared.
    textures.clear();
}

void delete_retired_textures(application_state& state)
{
    // Declared outside the locked block, so the textures are destroyed at the end of the function,
    // after the mutex is released. The swap keeps the time under the lock short.
    std::vector<preview_texture> retired;
    {
        const std::lock_guard lock(state.state_mutex);
        retired.swap(state.retired_textures);
    }
}

void report_fatal_error(application_state& state, thread_identifier identifier, const std::exception& error)
{
    // Logged before waiting for the mutex, so the message is out even if another thread holds it
    // for long.
    spdlog::critical("Fatal error in thread {}: {}", identifier, error.what());
    const std::lock_guard lock(state.state_mutex);
    state.critical_error = error.what();
    // Still under the lock, because the formatter reads the state without taking state_mutex.
    spdlog::critical("State: {}", state);
}

render_request options_as_they_stand(const application_state& state)
{
    // Takes no lock and copies the values. The name is left empty, the neutral picks are
    // represented by their count, and of the crop regions only the first counts, or a default one
    // when there are none.
    const conversion_state& c = state.conversion;
    return {"",
            state.film,
            state.calibration_index,
            c.options,
            c.automatic_base,
            {c.base_density[0], c.base_density[1], c.base_density[2]},
            c.neutral_picks.size(),
            c.crop_regions.empty() ? lumaret::crop_region{} : c.crop_regions.front()};
}

void reset_state(application_state& state, bool clear_input, bool clear_crop)
{
    // Held to the end, so no other thread taking the mutex sees a half-reset state;
    // retire_textures depends on it as well.
    const std::lock_guard lock(state.state_mutex);
    spdlog::debug("resetting state");
    conversion_state& conversion = state.conversion;
    if (clear_input) {
        conversion.input_complete = false;
        conversion.input_thumbnails.clear();
        conversion.input_sizes.clear();
        retire_textures(state, conversion.input_textures);
        // Another file: the live preview's frame is gone with it.
        conversion.live_available = false;
        conversion.live_images.clear();
        conversion.before_images.clear();
        retire_textures(state, conversion.live_textures);
        retire_textures(state, conversion.before_textures);
        conversion.live_request.reset();
        conversion.frame_images.clear();
        retire_textures(state, conversion.frame_textures);
        conversion.frame_request.reset();
        conversion.frame_rendered.reset();
        conversion.roll_solved = {};
        conversion.roll_choices.clear();
    }
    // The output goes in every case, since it belongs to the run being reset.
    retire_textures(state, conversion.output_textures);
    conversion.output_thumbnails.clear();
    conversion.output_sizes.clear();
    conversion.frame_choices.clear();
    conversion.frame_outputs.clear();
    conversion.enlarged = {};
    retire_textures(state, conversion.written_textures);
    conversion.written_images.clear();
    conversion.written_request.clear();
    conversion.written_loaded.clear();
    conversion.written_failure.clear();
    conversion.output_complete = false;
    {
        // Taken inside state_mutex, the same order as when report_fatal_error formats the state.
        // The reverse order elsewhere could deadlock.
        const std::lock_guard progress_lock(state.progress.progress_mutex);
        state.progress.complete = 0.0f;
        state.progress.total = 1.0f;
    }
    state.previous_progress = 0.0f;
    state.view = screen::CONVERT;
    state.status = stage::NONE;
    state.previous = stage::NONE;
    state.mode = operation_mode::NONE;
    // -1 stands for no selection, as the image lists have just been emptied.
    conversion.selection_index = -1;
    if (clear_crop)
        conversion.crop_regions.clear();
    // Neutral regions belong to the roll: a new input starts without them.
    if (clear_input) {
        conversion.neutral_picks.clear();
        conversion.color_choices.clear();
        conversion.warnings.clear();
        conversion.base_regions.clear();
        conversion.base_note.clear();
    }
    spdlog::debug("reset state");
}

}  // namespace app

auto fmt::formatter<app::application_state>::format(const app::application_state& state,
                                                    format_context& context) const -> format_context::iterator
{
    const app::conversion_state& conversion = state.conversion;
    float complete = 0.0f;
    {
        // Copies the one value needed, so the progress lock is free again before the long
        // formatting starts.
        const std::lock_guard lock(state.progress.progress_mutex);
        complete = state.progress.complete;
    }
    // Arguments match the placeholders by position, so a new field has to go in at the same place
    // in both lists.
    return fmt::format_to(
        context.out(),
        "(configuration_file: \"{}\"; supported films: {}; film: {}; available_calibrations: {}; "
        "calibration_index: {}; status: {}; previous: {}; critical_error: {}; complete: {}; previous_progress: {}; "
        "view: {}; mode: {}; source: {}; input path: \"{}\"; output_path: \"{}\"; saturation_factor: {}; "
        "gamma_factor: {}; dmin: {}; dmax: {}; base_density: ({}, {}, {}); automatic_base: {}; input_textures: {}; "
        "input_thumbnails size: {}; input_complete: {}; output_textures: {}; output_thumbnails size: {}; "
        "output_complete: {}; selection_index: {}; crop_regions: {}; calibration: {}; "
        "display_calibration_warning: {})",
        state.configuration_file, state.films, state.film, state.available_calibrations, state.calibration_index,
        state.status, state.previous, state.critical_error, complete, state.previous_progress, state.view, state.mode,
        conversion.source, conversion.input_path, conversion.output_path, conversion.options.saturation,
        conversion.options.gamma, conversion.options.Dmin_offset, conversion.options.Dmax, conversion.base_density[0],
        conversion.base_density[1], conversion.base_density[2], conversion.automatic_base, conversion.input_textures,
        conversion.input_thumbnails.size(), conversion.input_complete, conversion.output_textures,
        conversion.output_thumbnails.size(), conversion.output_complete, conversion.selection_index,
        conversion.crop_regions, state.calibration, state.display_calibration_warning);
}
