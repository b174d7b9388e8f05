#pragma once

#include <string>

namespace gui::automation {

// A map of the window for programs that drive it from outside (the end-to-end tests):
// when LUMARET_AUTOMATION_FILE names a file, each frame rewrites it with the screen
// rectangle of every named item drawn in that frame ("item x0 y0 x1 y1 name"), the
// values shown by some of them ("value name<TAB>text") and the slowest frame of the
// last second ("frame count milliseconds"). Without the variable these functions do nothing.

// Names the item ImGui drew last.
void name_item(const std::string& name);

// Records what an item shows, for example the chosen entry of a combo.
void name_value(const std::string& name, const std::string& value);

// Ends a frame whose drawing took `milliseconds`.
void end_frame(double milliseconds);

}  // namespace gui::automation
