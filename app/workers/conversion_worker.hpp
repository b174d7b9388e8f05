#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/state/application_state.hpp"
#include "app/workers/live_preview.hpp"
#include "core/conversion/conversion.hpp"
#include "core/raw/camera_frame.hpp"
#include "core/settings/configuration.hpp"

namespace app {

// The conversion thread: START converts the chosen file or directory, REPEAT the
// frame it still holds with the current parameters, UPDATE re-reads the
// configuration, STOP ends it.
void run_convert(lumaret::configuration& configuration, application_state& state, thread_identifier identifier);

// What a START or REPEAT converts, as the window chose it.
struct conversion_job {
    std::string input_path;
    std::string output_path;
    bool directory = false;
    std::string film;
    std::string calibration;
    std::optional<lumaret::density_triple> base;  // none: found on the frames
    std::vector<neutral_pick> neutral_picks;
    std::map<std::string, roll_frame_choice> roll_choices;
    bool automatic_crop = false;  // each frame within its picture as found, unless a crop is drawn
    std::map<std::string, lumaret::turned_rectangle> picture_outlines;  // ... or as outlined by hand
};

// One file: decoded, its own film base found when none was given, converted and
// written, and kept for live previews. False with the reason in `error` for what the
// user must mend.
bool convert_raw(live_source& live, application_state& state, const conversion_job& job,
                 lumaret::conversion_recipe& recipe, thread_identifier identifier, std::string& error);

// Every entry of the input directory, with the crop regions in listing order and
// the roll's film base found on its frames when none was given.
bool convert_folder(application_state& state, const conversion_job& job, lumaret::conversion_recipe& recipe,
                    const thread_identifier& identifier, std::string& error);

namespace internal {

// Copies the window's choices into the configuration and the job.
void populate(application_state& state, lumaret::configuration& configuration, conversion_job& job);

// Forgets the results of the previous run.
void clear_output(application_state& state);

// What neutral balance, automatic exposure and the default colours did to a frame,
// as the window shows it.
std::string color_choices_text(const lumaret::conversion_recipe& recipe, const lumaret::conversion_result& result);

}  // namespace internal

}  // namespace app
