#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "app/state/application_state.hpp"
#include "core/image/region.hpp"

namespace app {

inline const ImVec2 ZEROS(0.0f, 0.0f);
inline const ImVec2 ONES(1.0f, 1.0f);
inline const ImVec4 TINT_COLOR_ENABLED(1.0f, 1.0f, 1.0f, 1.0f);
inline const ImVec4 TINT_COLOR_DISABLED(1.0f, 1.0f, 1.0f, 0.25f);
inline const ImVec4 BORDER_COLOR(0.25f, 0.25f, 0.25f, 1.0f);
inline const lumaret::crop_region FULL_IMAGE{};
inline const std::vector<lumaret::crop_region> NO_CROP;

// Under the conversion screen's controls: the input preview and the result side by
// side (one file), or a strip of inputs above a strip of results (a directory).
void preview_panel(application_state& state);

// Turns every waiting preview and result into a texture; state_mutex must be held.
void add_textures(application_state& state);

// In Repeat, asks the conversion thread for a live preview whenever an option that
// changes the positive changed since the last request.
void request_live_preview(application_state& state);

void render_single_file(application_state& state);
void render_single_thumbnails(const std::vector<preview_texture>& textures, const lumaret::crop_region* region);

void render_directory(application_state& state);
// The display size of every shown (not excluded) texture fitted into `box`.
void fill_size_vectors(ImVec2 box, const std::vector<preview_texture>& textures,
                       const std::vector<lumaret::crop_region>& regions, std::vector<ImVec2>& sizes,
                       float& total_width);
// One strip of pictures, `kind` saying whose: inputs or outputs.
void render_row(application_state& state, picture_kind kind, const std::vector<ImVec2>& sizes,
                const std::vector<lumaret::crop_region>& regions, const std::vector<ImVec2>& other_sizes,
                float spacing, float y);

// (w, h) scaled to fit into (W, H), keeping its aspect.
ImVec2 fit(ImVec2 size, ImVec2 box);

}  // namespace app
