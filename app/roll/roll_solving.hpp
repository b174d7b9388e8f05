#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/roll/decoded_frames.hpp"
#include "app/roll/roll_plan.hpp"
#include "core/roll/roll_analysis.hpp"

namespace app {

// A roll solved for a run, as the window and the command line both do it.
struct solved_roll {
    lumaret::roll_analysis analysis;  // base.found is false when asked to find it and none was
    std::filesystem::path file;       // where the solution was written
    std::string write_failure;        // why it could not be, if it could not
};

// Analyses the plan's frames: the base when `find_base`, the neutral unless the
// recipe has none automatic or the user gave neutral regions, the print exposure in
// the scene model unless the user set one. The solution is named after the roll,
// `adjust`ed by what the user decided for its frames and written beside its
// positives; the recipe takes the roll's base. The frames decoded go to `keep`, when
// given, for a conversion at half size.
solved_roll solve_planned_roll(const std::vector<planned_frame>& plan, lumaret::conversion_recipe& recipe,
                               bool find_base, bool neutral_regions, int threads,
                               const std::function<void(const std::string&)>& looked_at = {},
                               const std::function<void(lumaret::roll_solution&)>& adjust = {},
                               decoded_frames* keep = nullptr);

}  // namespace app
