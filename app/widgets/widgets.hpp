#pragma once

#include <string>
#include <vector>

#include <imgui.h>

namespace app {

// Small drawing helpers that Dear ImGui 1.86 lacks or that every screen repeats.

inline constexpr ImU32 INVALID_TEXT_COLOR = IM_COL32(255, 125, 125, 255);  // readable on a field's blue
inline constexpr ImU32 WARNING_TEXT_COLOR = IM_COL32(255, 165, 0, 255);

// A labelled horizontal rule: a short line, the text, and a line to the right edge.
void separator_text(const char* text);

// Where long texts wrap: a comfortable line, or less on a small screen.
float wrap_width();

// The tooltip of the last item, shown also while the item is disabled, wrapped.
void item_tooltip(const char* text);
inline void item_tooltip(const std::string& text) { item_tooltip(text.c_str()); }

// `count` vertical spacings.
void spacings(int count);

// The screens' button size: the label's text plus one font size around it
// (font_size -1: the current one).
ImVec2 button_size(const char* label, float font_size = -1.0f);

// A button of button_size() that the automation map knows by its label.
bool sized_button(const char* label, float font_size = -1.0f);

// A button with a size of its own, known to the automation map by its label.
bool named_button(const char* label, const ImVec2& size = ImVec2(0, 0));

// Names the last item for the automation map.
void name_item(const std::string& name);
// Tells the automation map what `name` shows.
void name_value(const std::string& name, const std::string& value);

// The entries of an open combo, the current one highlighted and focused; returns the
// chosen index, or `index` when none was chosen. The automation map knows each entry
// as `automation_prefix` followed by its name.
int combo_entries(int index, const std::vector<std::string>& names, const std::string& automation_prefix);

// A "Select" button that opens a file dialog; true when clicked and a dialog helper is
// installed. Without one it says which to install and that the path can be typed.
bool select_button(const char* label);

// The width of a number input with its - and + buttons that shows `widest` whole,
// at any size of type.
float stepper_width(const char* widest);

// A one-line text input of `width`, its text drawn in `color` when `colored`;
// true when the text changed.
bool text_input(const char* id, std::string& text, float width, bool colored, ImU32 color = 0);

// Text drawn in `color`.
void colored_text(ImU32 color, const std::string& text);

}  // namespace app
