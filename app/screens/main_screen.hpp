#pragma once

#include "app/state/application_state.hpp"

namespace app {

// The conversion screen: the "Paths" and "Processing" panels and the controls below them.
void parameters_panel(application_state& state, float width, float height);
void paths(application_state& state, float width);
void processing_parameters(application_state& state);
void render_controls(application_state& state, float width, float font_size);
// After a folder run, the "Roll" button and its view: what the roll's analysis
// decided, each frame's part of it, and what the user decides over it for the next run.
void roll_view(application_state& state, float font_size);

// Rows of two labelled number inputs, each clamped to its range every frame.
void density_range_input(float* dmin, float* dmax, float indent, float label_width, float gap, const char* format);
void gamma_saturation_input(float* gamma, float* saturation, float indent, float label_width, float gap,
                            const char* format);

}  // namespace app
