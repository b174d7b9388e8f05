#pragma once

#include <string>

namespace gui::automation {

// A map of the window for programs that drive it from outside (the end-to-end tests):
// when LUMARET_AUTOMATION_FILE names a file, each frame rewrites it with the screen
// rectangle of every named item drawn in that frame and the slowest frame of the last
// second. Without the variable these functions do nothing.

// Names the item ImGui drew last.
void name_item(const std::string& name);

// Ends a frame whose drawing took `milliseconds`.
void end_frame(double milliseconds);

}  // namespace gui::automation
