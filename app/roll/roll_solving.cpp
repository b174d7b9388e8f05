/*
 * Turns the recipe and the caller's wishes into analysis options, runs the analysis on the plan's
 * frames, then names, adjusts and writes the solution.
 */
#include "app/roll/roll_solving.hpp"

#include "app/roll/roll_report.hpp"

namespace app {

solved_roll solve_planned_roll(const std::vector<planned_frame>& plan, lumaret::conversion_recipe& recipe,
                               bool find_base, bool neutral_regions, int threads,
                               const std::function<void(const std::string&)>& looked_at,
                               const std::function<void(lumaret::roll_solution&)>& adjust, decoded_frames* keep)
{
    const lumaret::configuration& settings = recipe.settings;
    lumaret::roll_analysis_options options;
    options.find_base = find_base;
    // Grey regions or densities already chosen take the place of the roll's neutral, so it is
    // solved only without them.
    options.solve_neutral = recipe.automatic_neutral && recipe.neutral_densities.empty() && !neutral_regions;
    options.solve_exposure = settings.model == lumaret::color_model::scene && !settings.exposure;
    options.threads = threads;
    options.encoding = settings.encoding;
    options.looked_at = looked_at;
    // The conversion takes kept frames only at half size, so a full-size run would hold them in
    // memory for nothing.
    if (keep != nullptr && !settings.full_size)
        options.keep = [keep](const std::string& file, lumaret::camera_frame&& frame,
                              const std::optional<lumaret::base_estimate>& base) {
            keep->keep(file, std::move(frame), base);
        };
    solved_roll solved{lumaret::analyse_roll(frames_to_convert(plan), recipe, options), solution_file(plan), {}};
    // Without the base asked for, the solution is neither named, adjusted nor written.
    if (find_base && !solved.analysis.base.found)
        return solved;
    solved.analysis.solution.roll = roll_name(plan);
    // Before the writing, so that the file holds the user's decisions.
    if (adjust)
        adjust(solved.analysis.solution);
    try {
        lumaret::write_roll_solution(solved.analysis.solution, solved.file);
    } catch (const std::exception& error) {
        // The analysis remains usable for the run when its file cannot be written.
        solved.write_failure = error.what();
    }
    return solved;
}

}  // namespace app
