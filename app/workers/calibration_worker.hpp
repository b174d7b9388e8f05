#pragma once

#include <string>
#include <vector>

#include "app/state/application_state.hpp"

namespace app {

// The calibration thread: each START performs the oldest queued task (measure the
// film base, measure and fit a colour target, or save a calibration set).
void run_calibration(application_state& state, thread_identifier identifier);

// Returns a record to its empty state for a new input.
void reset_color_checker(color_checker_data& data, bool clear_filenames);

// Returns the calibration part of the state to its start, for a new set.
void reset_calibration(application_state& state);

// Display texts. Film base: each value / 65535, then each log10(value / 65535).
void generate_labels(const std::vector<double>& values, std::vector<std::string>& labels);
// Per patch: its three values / 65535, then its density in each channel.
void generate_patch_values(const std::vector<double>& values, const std::vector<double>& film_base,
                           std::vector<std::string>& labels);
void generate_vector_values(const std::vector<double>& values, std::vector<std::string>& labels,
                            const char* format);
// Channel-major input, patch by patch output.
void generate_corrected_values(const std::vector<double>& values, std::vector<std::string>& labels);

}  // namespace app
