#pragma once

#include "app/state/application_state.hpp"

namespace app {

// The preview thread: START extracts the embedded previews of the input file or of
// every entry of the input directory, one thumbnail and one crop region per preview;
// MEASURE measures the film base over the region the window asked for.
void run_preview(application_state& state, thread_identifier identifier);

void preview_folder(application_state& state, const thread_identifier& identifier);
void preview_file(application_state& state);

// The film base over the region of the state's base request, on its RAW file: into
// the state's densities, with Auto off and the region kept.
void measure_base(application_state& state);

}  // namespace app
