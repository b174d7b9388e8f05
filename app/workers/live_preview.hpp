#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/state/application_state.hpp"
#include "core/conversion/recipe.hpp"
#include "core/raw/camera_frame.hpp"
#include "core/settings/configuration.hpp"

namespace app {

// The longer side, in pixels, of the reduced copy a live preview converts.
inline constexpr int LIVE_PREVIEW_SIDE = 1280;

// What a recipe reads from files, and the choices that shape what it reads: while
// these stay, a new recipe only takes the other options.
struct recipe_sources {
    std::string film;
    std::string calibration;
    std::string curves_file;
    std::string set_file;
    std::filesystem::file_time_type curves_written;
    std::filesystem::file_time_type set_written;
    lumaret::color_model model;
    bool use_root_polynomial;
    bool apply_color_correction;
    lumaret::neutral_choice neutral;
    lumaret::density_triple base;
    bool operator==(const recipe_sources&) const = default;
};

// What the live preview converts: a reduced copy of the single file last converted,
// the film base it was converted with, the neutral picks measured so far and the
// last recipe, so that a render does not read the curves and the set again.
struct live_source {
    std::string path;
    lumaret::input_encoding encoding = lumaret::input_encoding::automatic;  // a scan's, as read
    std::optional<lumaret::camera_frame> frame;
    bool picture_only = false;  // the frame is the picture found on it, cut out: no drawn crop applies
    lumaret::density_triple base{};
    std::map<std::string, lumaret::density_triple> neutrals;  // by file, region and orientation
    std::optional<recipe_sources> sources;
    std::optional<lumaret::conversion_recipe> recipe;
};

// Keeps a reduced copy of a converted single file for live previews, and its
// positive's preview as the "before" of the comparison.
void keep_for_live_preview(live_source& live, const lumaret::camera_frame& frame, bool picture_only,
                           const lumaret::conversion_recipe& recipe,
                           const lumaret::internal::image_base<unsigned char>& written, application_state& state);

// Renders the kept copy with the window's options as they now stand, for the window
// to show at once; nothing is written. A failure (an unreadable set, say) is logged
// and leaves the last preview.
void render_live_preview(live_source& live, lumaret::configuration& configuration, application_state& state);

// The crop screen's frame as a positive, uncropped: the frame `frame_request` names
// decoded once and reduced, its own film base found unless one was given, rendered
// with the options as they stand.
void render_frame_preview(live_source& frame, lumaret::configuration& configuration, application_state& state);

// Where the picture lies on the frame `picture_request` names (decoded as for the
// crop screen's positive), for the crop screen to draw.
void find_frame_picture(live_source& frame, lumaret::configuration& configuration, application_state& state);

}  // namespace app
