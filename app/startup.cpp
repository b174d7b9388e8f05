/*
 * Turns the loaded configuration into the state the window starts with: film and calibration
 * lists, default options, paths and first view. The lists are appended to, so it expects a fresh
 * state, and it needs at least one configuration layer.
 */
#include "app/startup.hpp"

#include "common/paths.hpp"
#include "core/conversion/film_curve.hpp"
#include "core/conversion/transform_file.hpp"

namespace app {

void fill_state(application_state& state, const lumaret::configuration& configuration,
                const std::vector<lumaret::configuration_layer>& layers)
{
    state.configuration_layers = layers;
    // The file of the last layer; calling back() on an empty vector would be undefined.
    state.configuration_file = layers.back().file;
    state.film_files = configuration.films;
    for (const auto& [name, file] : configuration.films) {
        state.films.push_back(name);
        if (lumaret::monochrome_curves(file))
            state.black_and_white_films.push_back(name);
    }
    state.film = -1;
    for (const auto& [name, file] : configuration.calibration) {
        state.available_calibrations.push_back(name);
        if (lumaret::kind_of_set(file) != lumaret::calibration_kind::uncalibrated)
            state.calibrated_sets.push_back(name);
    }
    // Chooses the last set: 2 of three sets, or -1 when there are none.
    state.calibration_index = int(state.available_calibrations.size()) - 1;
    conversion_state& conversion = state.conversion;
    conversion.options = configuration;
    conversion.input_path = common::OUTPUT_PATH.string();
    conversion.output_path = common::OUTPUT_PATH.string();
    conversion.source = input_source::FILE;
    state.view = screen::CONVERT;
    // A single set, or none, counts as an uncalibrated system.
    state.display_calibration_warning = state.available_calibrations.size() <= 1;
}

}  // namespace app
