#pragma once

#include "app/state/application_state.hpp"
#include "gui/platform.hpp"

namespace app {

// The root screen, drawn every frame: the screen of the current view, then the popups.
void render(gui::platform& platform, application_state& state);

// The "Critical Error" popup while a worker's error waits to be read.
void render_critical_error(application_state& state, float font_size);

// The "Last session" popup naming what was not restored, once.
void render_session_notice(application_state& state, float font_size);

// The "Warning" popup of an uncalibrated system, once.
void render_calibration_warning(application_state& state, float font_size);

}  // namespace app
