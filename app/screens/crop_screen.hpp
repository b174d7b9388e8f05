#pragma once

#include <string>

#include <imgui.h>

#include "app/state/application_state.hpp"
#include "core/image/region.hpp"

namespace app {

// The preview and crop screen: one image with its crop rectangle, navigation through
// a directory's images, exclusion, and the film-base measurement (on the RAW file,
// by the RAW thread; the preview only shows where).
void render_crop(application_state& state, const ImVec2& avail, float font_size);

// Pressing the button near the image sets both corners, dragging moves the second.
// True in the frame in which the button is released.
bool selection_rectangle(lumaret::crop_region& region, const ImVec2& image_pos, const ImVec2& image_size,
                         ImU32 color, bool mask, int mouse_button);

// The region's outline, or (filled) the darkened image around it.
void draw_mask(lumaret::crop_region region, const ImVec2& image_pos, const ImVec2& image_size, ImU32 color,
               bool filled);

// Outlines where the film base of `path` was found or measured, if anywhere; on an
// image shown at `image_pos` and `image_size` whose part `shown` is visible.
void draw_base_region(const conversion_state& conversion, const std::string& path, const ImVec2& image_pos,
                      const ImVec2& image_size, const lumaret::crop_region& shown);

// Swaps corners so that x0 <= x1 and y0 <= y1.
void order_corners(lumaret::crop_region& region);

}  // namespace app
