#pragma once

#include <string>

#include "app/state/application_state.hpp"

namespace app {

// Makes the picture just drawn open large when clicked; `note` (what was chosen for
// it) joins the hover text. state_mutex must be held.
void enlarge_on_click(application_state& state, picture_kind kind, std::size_t index, const std::string& note = {});

// The enlarged picture over the whole window, fitted or at 100 % and panned by
// dragging; Esc or Close returns to the screen.
void render_large_view(application_state& state, float font_size);

}  // namespace app
