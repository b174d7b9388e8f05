#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/roll/roll_plan.hpp"
#include "core/roll/roll_analysis.hpp"

namespace app {

// What the analysis of a roll decided, in lines for the log and the terminal: the
// film base when it was found on the frames, the neutral, the print exposure, and
// the frames flagged, given an offset or showing a base of their own.
std::vector<std::string> describe_roll(const lumaret::roll_analysis& analysis, bool base_found_here);

// The roll's name and where its solution goes: the folder of the frames, and
// NAME.roll.json beside the first positive.
std::string roll_name(const std::vector<planned_frame>& plan);
std::filesystem::path solution_file(const std::vector<planned_frame>& plan);

// Whether an entry of a plan is a frame to convert: a RAW file by name, or named by the user.
bool is_frame_to_convert(const planned_frame& item);

// The files of a plan that are frames to convert.
std::vector<std::string> frames_to_convert(const std::vector<planned_frame>& plan);

}  // namespace app
