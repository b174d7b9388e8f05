#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion/recipe.hpp"
#include "core/film_base/roll_base.hpp"
#include "core/roll/roll_solution.hpp"

namespace lumaret {

// What the analysis of a roll decides; what the user gave is left as given.
struct roll_analysis_options {
    bool find_base = true;       // no base given: the roll's, found on its frames
    bool solve_neutral = true;   // neither neutral regions nor "neutral none"
    bool solve_exposure = true;  // the scene model, with no exposure set by the user
    int threads = 1;             // frames looked at a time
    input_encoding encoding = input_encoding::automatic;  // of scans
    std::function<void(const std::string& file)> looked_at;  // after each frame, from any thread
    // Each frame as decoded at half size, handed over once looked at, from any thread,
    // with the film base found on it (none unless `find_base`): for the conversion to
    // reuse rather than decode and search again.
    std::function<void(const std::string& file, camera_frame&& decoded, const std::optional<base_estimate>& base)>
        keep;
};

// The roll solved and what its frames showed of the film base.
struct roll_analysis {
    roll_solution solution;
    roll_base base;  // found on the frames when asked to
};

// Solves a roll once, at preview size (each frame decoded at half size, then reduced):
//   - the film base: the median frame's (when asked);
//   - the neutral: the grey axes of the frames that show one clearly, pooled with
//     their confidences as weights around the median, so that a frame of another
//     light does not pull the roll; a frame sure of a neutral beyond FLAGGED of the
//     roll's is flagged, and converted with its own;
//   - the print exposure: the one the median frame's highlights ask for. The film
//     recorded how much light each scene gave, so a dark scene stays dark: a frame's
//     own offset corrects only what lies beyond what content explains (its highlights
//     more than a stop from the roll's), by half of that, within a stop;
//   - the picture's size: the median of the frames' whose picture was found surely.
// Files that cannot be decoded are passed over: their conversion says why. The
// recipe takes the roll's base when one is found.
roll_analysis analyse_roll(const std::vector<std::string>& files, conversion_recipe& recipe,
                           const roll_analysis_options& options);

// A frame's own neutral this far from the roll's (relative, red or blue) is flagged.
inline constexpr float FLAGGED = 0.08f;

}  // namespace lumaret
