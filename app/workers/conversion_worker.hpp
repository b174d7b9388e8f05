#pragma once

#include <memory>

#include "app/state/application_state.hpp"
#include "core/conversion/conversion.hpp"
#include "core/settings/configuration.hpp"

namespace app {

// The conversion thread: START converts the chosen file or directory, REPEAT the
// file it still holds with the current parameters, UPDATE re-reads the configuration,
// STOP ends it.
void run_convert(lumaret::configuration& configuration, application_state& state, thread_identifier identifier);

// One file; the positive goes to output_path and its preview into `thumbnail`.
bool convert_raw(std::unique_ptr<lumaret::processor>& raw, bool repeat, application_state& state,
                 lumaret::program_arguments& arguments, const lumaret::configuration& configuration,
                 const lumaret::tone_lut& lut, const float* transform, const float* cct, bool root,
                 const lumaret::film_curve& curve, lumaret::internal::image_base<unsigned char>& thumbnail);

// Every entry of the input directory, with the crop regions in listing order.
bool convert_folder(std::unique_ptr<lumaret::processor>& raw, application_state& state,
                    lumaret::program_arguments& arguments, const lumaret::configuration& configuration,
                    const lumaret::tone_lut& lut, const float* transform, const float* cct, bool root,
                    const lumaret::film_curve& curve, const thread_identifier& identifier);

namespace internal {

// Copies the window's choices into the configuration and the arguments.
void populate(application_state& state, lumaret::configuration& configuration, lumaret::program_arguments& arguments);

// Forgets the results of the previous run.
void clear_output(application_state& state);

}  // namespace internal

}  // namespace app
