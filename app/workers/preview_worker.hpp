#pragma once

#include "app/state/application_state.hpp"

namespace app {

// The preview thread: START extracts the embedded previews of the input file or of
// every entry of the input directory, one thumbnail and one crop region per preview.
void run_preview(application_state& state, thread_identifier identifier);

void preview_folder(application_state& state, const thread_identifier& identifier);
void preview_file(application_state& state);

}  // namespace app
