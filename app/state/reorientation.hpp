#pragma once

#include "app/state/application_state.hpp"

namespace app {

// The roll is turned or mirrored anew while previews exist: every region drawn on
// them (crops, neutral picks, where the film base was found or measured) is moved to
// where the same part of each frame lies as now shown, and the previews are made
// again, turned, keeping the regions. state_mutex must be held.
void reorient_roll(application_state& state, int old_rotation, bool old_mirror);

}  // namespace app
