#pragma once

#include "app/dialogs/file_select.hpp"
#include "app/state/application_state.hpp"

namespace app {

// What the calibration screen's one file dialog was opened for.
inline constexpr int FILM_BASE_RAW = 1;
inline constexpr int CALIBRATION_TARGET_RAW = 2;
inline constexpr int CALIBRATION_TARGET_CSV = 3;

// The calibration screen: name, film base, colour target, results, save.
void render_calibrate(application_state& state, float width);

// The set's name; true when it is not empty and no set has it yet.
bool render_name(application_state& state, float width);
void render_film_base(application_state& state, float width);
void render_color_checker(application_state& state, float width);

// Applies a finished file dialog of the screen.
void process_file_dialog(application_state& state);
// Takes the worker's results in; -3 when a save has finished, else -4.
int process_results(application_state& state);
// Turns the worker's thumbnails into textures.
void process_thumnails(application_state& state);

// Both the target's RAW file and its reference file exist.
bool color_checker_input_valid(const color_checker_data& data);
// Applies the result of one of the target's file inputs.
void update(const filename_status& status, calibration_state& calibration, bool is_raw);

// The result views.
void render_color_checker_results(const calibration_state& calibration, const color_checker_data& data);
void render_measured_rgb(const color_checker_data& data, float width);
void render_patch_values(const color_checker_data& data, float width, float height);
void render_transform_results(const transform_data& transform, float cell_width);

}  // namespace app
