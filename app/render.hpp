#pragma once

#include "app/application_state.hpp"
#include "gui/platform.hpp"

namespace app {

// The root screen, drawn every frame.
void render(gui::platform& platform, application_state& state);

}  // namespace app
