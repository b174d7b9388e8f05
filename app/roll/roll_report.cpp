/*
 * Words what a roll's analysis decided, and derives from a run's plan the roll's name, the path of
 * its solution and the files to convert. solution_file builds on roll_name, and frames_to_convert
 * filters the plan with is_frame_to_convert, so the count of a run and the input of its analysis
 * follow one rule. Nothing is kept between calls.
 */
#include "app/roll/roll_report.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/raw/raw_extensions.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

std::string densities(const lumaret::density_triple& density)
{
    return fmt::format("{:.4f} {:.4f} {:.4f}", density[0], density[1], density[2]);
}

}  // namespace

std::vector<std::string> describe_roll(const lumaret::roll_analysis& analysis, bool base_found_here)
{
    const lumaret::roll_solution& roll = analysis.solution;
    std::vector<std::string> lines;
    if (base_found_here) {
        // Only the frames that showed a base are counted in the line below; the others are named
        // one by one after it.
        const auto found = std::count_if(analysis.base.frames.begin(), analysis.base.frames.end(),
                                         [](const lumaret::frame_base& frame) { return frame.estimate.found; });
        lines.push_back(fmt::format("film base of the roll: {}, the median of {} frame{}", densities(roll.base),
                                    found, found == 1 ? "" : "s"));
        // A frame gets at most one line here: its base is missing, or it was found and lies too
        // far from the roll's.
        for (const lumaret::frame_base& frame : analysis.base.frames)
            if (!frame.estimate.found)
                lines.push_back(fmt::format("no film base on \"{}\"; the roll's is used", frame.file));
            else if (lumaret::differs_from_roll(frame.estimate.density, roll.base))
                lines.push_back(fmt::format("\"{}\": its own film base differs from the roll's by more than 0.05",
                                            frame.file));
    }
    if (roll.neutral)
        lines.push_back(fmt::format("neutral of the roll: gains red {:.3f}, green 1, blue {:.3f}, from the grey axes "
                                    "of {} frame{} (confidence {:.2f})",
                                    roll.gains[0], roll.gains[2], roll.neutral_frames,
                                    roll.neutral_frames == 1 ? "" : "s", roll.neutral_confidence));
    else if (std::any_of(roll.frames.begin(), roll.frames.end(),
                         [](const lumaret::frame_solution& frame) { return frame.own.found; }))
        lines.push_back("neutral of the roll: none, no frame shows a clear grey");
    if (roll.print_exposure)
        lines.push_back(fmt::format("print exposure of the roll: {:+.2f} EV", *roll.print_exposure));
    // The size is held as shares of the frame's width and height: 0.925 is written as 92.5 %.
    if (roll.picture_size)
        lines.push_back(fmt::format("picture of the roll: {:.1f} % x {:.1f} % of the frame",
                                    100.0f * (*roll.picture_size)[0], 100.0f * (*roll.picture_size)[1]));
    for (const lumaret::frame_solution& frame : roll.frames) {
        if (frame.flagged)
            lines.push_back(fmt::format(
                "\"{}\": its own neutral (red {:.3f}, blue {:.3f}, confidence {:.2f}) differs from the roll's by more "
                "than {:.0f} %: another light, or another film? Converted with {}",
                frame.file, frame.own.gains[0], frame.own.gains[2], frame.own.confidence, lumaret::FLAGGED * 100.0f,
                frame.own_neutral ? "its own neutral" : "the roll's neutral"));
        // The offset is told only beside a print exposure of the roll, which the highlights are
        // measured against: highlights at 1.30 with a roll at 1.00 give +0.30 EV.
        if (roll.print_exposure && frame.exposure_offset != 0.0f)
            lines.push_back(fmt::format("\"{}\": exposure offset {:+.2f} EV (its highlights lie {:+.2f} EV from the "
                                        "roll's)",
                                        frame.file, frame.exposure_offset, frame.highlights - *roll.print_exposure));
    }
    return lines;
}

// Takes the name of the folder that holds the plan's first input, whether or not that entry is
// itself converted.
std::string roll_name(const std::vector<planned_frame>& plan)
{
    if (plan.empty())
        return "roll";
    const fs::path& first = plan.front().input;
    // A bare file name such as frame01.nef has no parent path, so the current folder stands for
    // it.
    const fs::path folder = first.has_parent_path() ? first.parent_path() : fs::current_path();
    fs::path normal = fs::absolute(folder).lexically_normal();
    // A path ending in a separator has no file name: "/photos/roll12/" steps back to
    // "/photos/roll12". A root still has none after this, and the name falls back to "roll".
    if (!normal.has_filename())
        normal = normal.parent_path();
    const std::string name = normal.filename().string();
    return name.empty() ? "roll" : name;
}

// An input roll12/frame01.nef with its positive out/frame01.tiff gives out/roll12.roll.json; an
// empty plan gives the relative roll.roll.json.
fs::path solution_file(const std::vector<planned_frame>& plan)
{
    const fs::path folder = plan.empty() ? fs::path() : plan.front().output.parent_path();
    return folder / (roll_name(plan) + ".roll.json");
}

bool is_frame_to_convert(const planned_frame& item)
{
    // The entry's own fields are tested first, so the disk is asked about a folder only for
    // entries still in question.
    return !item.passed_over && item.problem.empty() && !is_folder(item.input) &&
           (item.named_by_user || lumaret::has_frame_extension(item.input.string()));
}

std::vector<std::string> frames_to_convert(const std::vector<planned_frame>& plan)
{
    std::vector<std::string> files;
    for (const planned_frame& item : plan)
        if (is_frame_to_convert(item))
            files.push_back(item.input.string());
    return files;
}

}  // namespace app
